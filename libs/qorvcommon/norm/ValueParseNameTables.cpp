// The names of the delay-integration types (raw 0 .. 149 of their map) and of the array products (raw 0 .. 8), in
// one table in the order the processors number them. The entries are neutral placeholders until the list of
// models is supplied; replace this table with it, keeping the length and the order.
#include "qorvcommon/norm/ValueParseNameTables.h"

namespace qorvcommon
{

// The position is the raw value, so moving an entry changes the name shown for that value. Array
// products follow the 150 delay types directly: product r is entry 150 + r, so product 0 is entry
// 150 and product 8 is entry 158, the last of 159. An extra entry fails to compile, but one too
// few compiles: the products after the gap shift down by one and the last pointer is null. The
// header has to be included here, because its extern declaration gives this const array external
// linkage; without it the array would be private to this source.
const char* const _diTypeNames[NUM_DELAY_INTEGRATION_TYPE_NAMES + NUM_ARRAY_PRODUCT_NAMES] = {
    "Delay type 0",    "Delay type 1",    "Delay type 2",    "Delay type 3",    "Delay type 4",    "Delay type 5",
    "Delay type 6",    "Delay type 7",    "Delay type 8",    "Delay type 9",    "Delay type 10",   "Delay type 11",
    "Delay type 12",   "Delay type 13",   "Delay type 14",   "Delay type 15",   "Delay type 16",   "Delay type 17",
    "Delay type 18",   "Delay type 19",   "Delay type 20",   "Delay type 21",   "Delay type 22",   "Delay type 23",
    "Delay type 24",   "Delay type 25",   "Delay type 26",   "Delay type 27",   "Delay type 28",   "Delay type 29",
    "Delay type 30",   "Delay type 31",   "Delay type 32",   "Delay type 33",   "Delay type 34",   "Delay type 35",
    "Delay type 36",   "Delay type 37",   "Delay type 38",   "Delay type 39",   "Delay type 40",   "Delay type 41",
    "Delay type 42",   "Delay type 43",   "Delay type 44",   "Delay type 45",   "Delay type 46",   "Delay type 47",
    "Delay type 48",   "Delay type 49",   "Delay type 50",   "Delay type 51",   "Delay type 52",   "Delay type 53",
    "Delay type 54",   "Delay type 55",   "Delay type 56",   "Delay type 57",   "Delay type 58",   "Delay type 59",
    "Delay type 60",   "Delay type 61",   "Delay type 62",   "Delay type 63",   "Delay type 64",   "Delay type 65",
    "Delay type 66",   "Delay type 67",   "Delay type 68",   "Delay type 69",   "Delay type 70",   "Delay type 71",
    "Delay type 72",   "Delay type 73",   "Delay type 74",   "Delay type 75",   "Delay type 76",   "Delay type 77",
    "Delay type 78",   "Delay type 79",   "Delay type 80",   "Delay type 81",   "Delay type 82",   "Delay type 83",
    "Delay type 84",   "Delay type 85",   "Delay type 86",   "Delay type 87",   "Delay type 88",   "Delay type 89",
    "Delay type 90",   "Delay type 91",   "Delay type 92",   "Delay type 93",   "Delay type 94",   "Delay type 95",
    "Delay type 96",   "Delay type 97",   "Delay type 98",   "Delay type 99",   "Delay type 100",  "Delay type 101",
    "Delay type 102",  "Delay type 103",  "Delay type 104",  "Delay type 105",  "Delay type 106",  "Delay type 107",
    "Delay type 108",  "Delay type 109",  "Delay type 110",  "Delay type 111",  "Delay type 112",  "Delay type 113",
    "Delay type 114",  "Delay type 115",  "Delay type 116",  "Delay type 117",  "Delay type 118",  "Delay type 119",
    "Delay type 120",  "Delay type 121",  "Delay type 122",  "Delay type 123",  "Delay type 124",  "Delay type 125",
    "Delay type 126",  "Delay type 127",  "Delay type 128",  "Delay type 129",  "Delay type 130",  "Delay type 131",
    "Delay type 132",  "Delay type 133",  "Delay type 134",  "Delay type 135",  "Delay type 136",  "Delay type 137",
    "Delay type 138",  "Delay type 139",  "Delay type 140",  "Delay type 141",  "Delay type 142",  "Delay type 143",
    "Delay type 144",  "Delay type 145",  "Delay type 146",  "Delay type 147",  "Delay type 148",  "Delay type 149",
    "Array product 0", "Array product 1", "Array product 2", "Array product 3", "Array product 4", "Array product 5",
    "Array product 6", "Array product 7", "Array product 8",
};

} // namespace qorvcommon
