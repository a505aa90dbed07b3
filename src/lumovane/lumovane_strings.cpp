// The LumoVane3300 driver's built-in English string table.
#include "lumovane/lumovane_strings.h"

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
    {20, u"Very Small"},
    {21, u"Small"},
    {22, u"Medium"},
    {23, u"Large"},
    {24, u"Target UV value must be greater than 0 and no more than 300"},
    {25, u"Move Specular Position"},
    {26, u"Can not open commnuications port.  Check Communications port settings."},
    {27, u"The wrong instrument is connected for this driver."},
    {28,
     u"The instrument is not responding.  Make sure the instrument is connected and powered on or "
     u"check communications port settings."},
    {29,
     u"Aperture is not set correctly.  Check that the switch or lever is firmly pressed to the "
     u"desired setting. "},
    {30, u"Calibrated"},
    {31, u"Please manually position port for Specular Component Excluded"},
    {32, u"D65"},
    {33, u"User Adjusted 1"},
    {34, u"User Adjusted 2"},
    {35, u"Targeted UV value is out of instrument's range"},
    {36, u"Position fluorescent sample on port "},
    {37, u"Please manually position port for Specular Component Included"},
};

}  // namespace

// The span views the namespace-scope table directly, so it stays valid for the whole run and
// nothing is copied per call. Entries run in id order from 1 to 37 with no gaps, each id once, so
// the span holds 37 entries. The longer messages are written as adjacent literals that the
// compiler joins into one string. Some texts carry an embedded newline or a trailing blank, and
// these are returned exactly as written.
std::span<const BuiltInString> LumoVaneBuiltInStrings() {
  return kStrings;
}
