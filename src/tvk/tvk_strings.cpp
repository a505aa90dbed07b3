// The TVK62_124 driver's built-in English string table.
#include "tvk/tvk_strings.h"

namespace {

// Spellings and trailing blanks are the instrument software's own; language files key on these ids.
constexpr BuiltInString kStrings[] = {
    {1, u"Communications Error"},
    {3, u"Data from instrument was incomplete"},
    {7, u"Configuration"},
    {8, u"Calibration"},
    {9, u"Place Instrument on White Reference"},
    {10, u"Calibration Succeeded"},
    {11, u"Calibration Failed"},
    {12, u"Instrument Error"},
    {13, u"Invalid white tile"},
    {14, u"Calibration Error"},
    {18, u"Instrument Is Not Connected"},
    {19, u"No Filter Is Defined"},
    {20, u"No Filter"},
    {21, u"Polorized"},
    {22, u"D65"},
    {23, u"UV Excluded"},
    {26, u"Can not open commnuications port.  Check Communications port settings."},
    {27, u"The wrong instrument is connected for this driver."},
    {28,
     u"The instrument is not responding.  Make sure the instrument is connected and powered on or "
     u"check communications port settings."},
};

}  // namespace

std::span<const BuiltInString> TvkBuiltInStrings() {
  return kStrings;
}
