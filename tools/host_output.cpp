// The host program's output formats.
#include "host_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

// Fixed-point text with `decimals` digits after the point; for example, Number(12.34567, 4) gives
// "12.3457".
std::string Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Row 0 is always listed and row 1 only when RowMeasured finds a real value in it, so tables and
// files get one or two value columns.
std::vector<int> MeasuredRows(const Spectrum& spectrum) {
  std::vector<int> rows{0};
  if (RowMeasured(spectrum, 1)) rows.push_back(1);
  return rows;
}

}  // namespace

// Walks the fixed grid 340, 350 … 780 nm and keeps the points inside the spectrum's range; for
// example, loNm 400 and hiNm 700 give 31 wavelengths, and a reversed range gives none.
std::vector<int> Wavelengths(const Spectrum& spectrum) {
  std::vector<int> nms;
  const int last = kFirstNm + kStepNm * (kRowValues - 1);
  for (int nm = kFirstNm; nm <= last; nm += kStepNm) {
    if (nm >= spectrum.loNm && nm <= spectrum.hiNm) nms.push_back(nm);
  }
  return nms;
}

// Values are stored row after row with 45 per row, so row 1 at 400 nm is index 45 + (400 - 340) /
// 10 = 51; every caller passes only wavelengths from Wavelengths().
float ValueAt(const Spectrum& spectrum, int row, int nm) {
  const int slot = (nm - kFirstNm) / kStepNm;
  return spectrum.values[static_cast<std::size_t>(row * kRowValues + slot)];
}

// Only in-range slots count, and an empty range gives false.
bool RowMeasured(const Spectrum& spectrum, int row) {
  for (int nm : Wavelengths(spectrum)) {
    const float value = ValueAt(spectrum, row, nm);
    if (value != 0.0f && value != -1.0f) return true;
  }
  return false;
}

// One line per wavelength: the nm, then a tab and a four-decimal value for each measured row.
std::string FormatTable(const Spectrum& spectrum) {
  const std::vector<int> rows = MeasuredRows(spectrum);
  std::string out;
  for (int nm : Wavelengths(spectrum)) {
    out += std::to_string(nm);
    for (int row : rows) {
      out += '\t';
      out += Number(ValueAt(spectrum, row, nm), 4);
    }
    out += "\n";
  }
  return out;
}

// The plot always shows row 0. With width 50, a value of 37.5 gives lround(18.75) = 19 '#' and 31
// spaces. A value of 120 is clamped to a full bar and marked off scale. NaN draws an empty bar and
// is also marked, because 0.0 != NaN.
std::string FormatPlot(const Spectrum& spectrum, int width) {
  std::string out;
  for (int nm : Wavelengths(spectrum)) {
    const double value = ValueAt(spectrum, 0, nm);
    // Values outside 0..100 % (or not numbers) are drawn clipped and marked.
    const double clipped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0);
    const int bar = static_cast<int>(std::lround(clipped * width / 100.0));
    out += std::to_string(nm) + " |" + std::string(static_cast<std::size_t>(bar), '#') +
           std::string(static_cast<std::size_t>(width - bar), ' ') + "| " + Number(value, 2);
    if (clipped != value) out += " (off scale)";
    out += "\n";
  }
  return out;
}

std::string FormatCsv(const Spectrum& spectrum) {
  const std::vector<int> rows = MeasuredRows(spectrum);
  // The two-column header names row 0 specular_included and row 1 specular_excluded; with only row
  // 0 the single column is called value.
  std::string out = rows.size() > 1 ? "nm,specular_included,specular_excluded\n" : "nm,value\n";
  for (int nm : Wavelengths(spectrum)) {
    out += std::to_string(nm);
    for (int row : rows) {
      out += ',';
      out += Number(ValueAt(spectrum, row, nm), 4);
    }
    out += "\n";
  }
  return out;
}

std::string FormatCgats(const Spectrum& spectrum, const std::string& model,
                        const std::string& serial, const std::string& created) {
  const std::vector<int> nms = Wavelengths(spectrum);
  const std::vector<int> rows = MeasuredRows(spectrum);
  // Double quotes inside a value become single quotes, so a value cannot end its quoted string
  // early.
  auto quoted = [](const std::string& value) {
    std::string out = "\"";
    for (char c : value) out += c == '"' ? '\'' : c;
    return out + "\"";
  };
  std::string out = "CGATS.17\n";
  out += "ORIGINATOR " + quoted("instrument-host") + "\n";
  out += "DESCRIPTOR " + quoted("Spectral measurement") + "\n";
  out += "CREATED " + quoted(created) + "\n";
  out += "INSTRUMENTATION " + quoted(model) + "\n";
  // Keywords outside the standard set are declared right before their first use.
  auto custom = [&out](const std::string& keyword, const std::string& value) {
    out += "KEYWORD \"" + keyword + "\"\n" + keyword + " " + value + "\n";
  };
  custom("SERIAL_NUMBER", quoted(serial));
  // An empty range writes 0 for start and end and 0 bands, with no spectral fields.
  custom("SPECTRAL_START_NM", std::to_string(nms.empty() ? 0 : nms.front()));
  custom("SPECTRAL_END_NM", std::to_string(nms.empty() ? 0 : nms.back()));
  custom("SPECTRAL_BANDS", std::to_string(nms.size()));
  // One field per wavelength plus the SAMPLE_ID field.
  out += "NUMBER_OF_FIELDS " + std::to_string(nms.size() + 1) + "\n";
  out += "BEGIN_DATA_FORMAT\nSAMPLE_ID";
  for (int nm : nms) out += " SPECTRAL_NM" + std::to_string(nm);
  out += "\nEND_DATA_FORMAT\n";
  out += "NUMBER_OF_SETS " + std::to_string(rows.size()) + "\n";
  out += "BEGIN_DATA\n";
  for (int row : rows) {
    // Sample id 1 is row 0 and sample id 2 is row 1.
    out += row == 0 ? "1" : "2";
    for (int nm : nms) {
      out += ' ';
      out += Number(ValueAt(spectrum, row, nm), 4);
    }
    out += "\n";
  }
  out += "END_DATA\n";
  return out;
}

}  // namespace host
