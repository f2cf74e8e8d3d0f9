// Serial-port settings (speed, frame, flow control) as text: a typed "19200,7e2,s" is read back as the compact raw
// form "19200,7E2,S" and shown as "19200, 7E2, Software".
#ifndef QORVCOMMON_NORM_SERIALSETTINGSTEXTNORMALIZER_H
#define QORVCOMMON_NORM_SERIALSETTINGSTEXTNORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/ValueParseTypeCodes.h"

namespace qorvcommon
{

/** The settings text cleaned up: the nearest standard speed (38400 when none is given; typed numbers saturate),
 *  data bits 7 or 8, parity E, N or O, stop bits 1 or 2, and flow control None, Software or Hardware. pretty gives
 *  the display form ("9600, 8N1, Hardware"), else the compact form ("9600,8N1,H"); the empty text stays empty. */
corvid::String CleanupSerialString(const corvid::String& text, bool pretty);

class SerialSettingsStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return SERIAL_SETTINGS_STRING_TYPE_CODE; }
   /** The display form of the text. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The compact form of the text. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   DECLARE_STANDARD_CLONE_METHOD(SerialSettingsStringNormalizer);
};

} // namespace qorvcommon

#endif
