// Every query filter kind and the factory, in one include.
#ifndef CORVID_REGEX_QUERYFILTERS_H
#define CORVID_REGEX_QUERYFILTERS_H

#include "corvid/regex/MessageQueryFilter.h"
#include "corvid/regex/MultiQueryFilter.h"
#include "corvid/regex/NumericQueryFilter.h"
#include "corvid/regex/QueryFilter.h"
#include "corvid/regex/QueryFilterFactory.h"
#include "corvid/regex/RawDataQueryFilter.h"
#include "corvid/regex/StringQueryFilter.h"
#include "corvid/regex/ValueExistsQueryFilter.h"
#include "corvid/regex/WhatCodeQueryFilter.h"

#endif
