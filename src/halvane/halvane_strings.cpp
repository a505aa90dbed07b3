// The Halvane450 driver's built-in English string table.
#include "halvane/halvane_strings.h"

namespace {

// Spellings and trailing blanks are the instrument software's own; language files key on these ids.
constexpr BuiltInString kStrings[] = {
    {1, u"Communications Error"},
    {2, u"Instrument command was not acknowledged"},
    {3, u"Data from instrument was incomplete"},
    {4, u"Calibration"},
    {5, u"Place Black Trap On Port"},
    {6, u"Block Lens"},
    {7, u"Configuration"},
    {8, u"Unblock Lens And Place White Tile On Port"},
    {9, u"Place White Tile on Port"},
    {10, u"Calibration Succeeded"},
    {11, u"Calibration Failed"},
    {12, u"Instrument Error"},
    {13, u"Calibration Error"},
    {14, u"Invalid black trap"},
    {15,
     u"The Current instrument condition needs to be calibrated before you can measure.\nWould you "
     u"like to calibrate?"},
    {16, u"Position Sample To be measured on port"},
    {17, u"Invalid white tile"},
    {18, u"Instrument Is Not Connected"},
    {19, u"Not Calibrated"},
    {20, u"Ultra Small"},
    {21, u"Small"},
    {22, u"Large"},
    {23, u"Extra Large"},
    {24, u"White Tile Files"},
    {25, u"White Tile File Error"},
    {26, u"Can not open commnuications port.  Check Communications port settings."},
    {27, u"The wrong instrument is connected for this driver."},
    {28,
     u"The instrument is not responding.  Make sure the instrument is connected and powered on or "
     u"check communications port settings."},
    {29,
     u"Aperture is not set correctly.  Check that the switch or lever is firmly pressed to the "
     u"desired setting. "},
};

}  // namespace

// Returns a view of the static table, which stays valid for the whole program. It holds ids 1 to
// 29 in ascending order, one entry each, and every text is returned exactly as written, including
// the line feed in 15 and the trailing blank in 29. Ids 24 and 25 are the same numbers the white
// tile page passes to LoadLocalString for its file filter name and its file error caption.
std::span<const BuiltInString> HalvaneBuiltInStrings() {
  return kStrings;
}
