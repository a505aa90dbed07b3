// WhiteTileDlg: the white tile values page, its set switching and tile files.
#include "halvane/white_tile_page.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/localisation.h"
#include "core/text.h"
#include "halvane/halvane_protocol.h"
#include "halvane/halvane_tile_file.h"
#include "platform/ui.h"

namespace {

// These are the ids of the "White Tile Files" and "White Tile File Error" strings in the driver's
// string table.
constexpr int kTileFilesId = 24;
constexpr int kTileFileErrorId = 25;
constexpr std::size_t kPathLimit = 500;  // bytes of a path the file is opened with
// This is how many characters of a value edit ParseValue looks at; anything after them is ignored.
constexpr std::size_t kValueChars = 19;

// X positions of the five value columns; each label sits 20 units to the left of its edit.
constexpr std::int16_t kEditX[] = {37, 111, 183, 259, 333};
constexpr std::int16_t kLabelX[] = {17, 91, 163, 239, 313};

// "360" .. "750", the labels beside the value edits.
const std::array<std::u16string, kWhiteValues>& WavelengthLabels() {
  // The labels are built once, on first use. Index i holds 360 + 10 × i, so index 39 holds "750".
  static const auto labels = [] {
    std::array<std::u16string, kWhiteValues> out;
    for (int i = 0; i < kWhiteValues; ++i) out[i] = text::FromInt(360 + 10 * i);
    return out;
  }();
  return labels;
}

form::DialogTemplate MakeTemplate() {
  using form::Kind;
  form::DialogTemplate t{
      .id = WhiteTileDlg::kDialogId,
      .caption = u"White Tile Values",
      .cx = 414,
      .cy = 190,
      .controls =
          {
              {.id = 1061,
               .kind = Kind::Label,
               .text = u"Serial Number:",
               .x = 20,
               .y = 14,
               .cx = 70,
               .cy = 8},
              {.id = WhiteTileDlg::kSerialEdit,
               .kind = Kind::Edit,
               .text = u"",
               .x = 93,
               .y = 14,
               .cx = 81,
               .cy = 14,
               .style = form::kGroup},
              {.id = WhiteTileDlg::kIncluded,
               .kind = Kind::Radio,
               .text = u"Included",
               .x = 186,
               .y = 15,
               .cx = 60,
               .cy = 10,
               .style = form::kGroup},
              {.id = WhiteTileDlg::kExcluded,
               .kind = Kind::Radio,
               .text = u"Excluded",
               .x = 259,
               .y = 15,
               .cx = 60,
               .cy = 10},
              {.id = WhiteTileDlg::kLoadFromFile,
               .kind = Kind::Button,
               .text = u"Load From File",
               .x = 329,
               .y = 14,
               .cx = 72,
               .cy = 14,
               .style = form::kGroup},
          },
  };
  const auto& labels = WavelengthLabels();
  for (int column = 0; column < 5; ++column) {
    for (int row = 0; row < 8; ++row) {
      // Values run down each column: column 0 holds 360..430 nm, column 1 holds 440..510 nm, and
      // so on.
      const int i = 8 * column + row;
      // Rows are 16 units apart starting at y 35, so the eighth row sits at 147, inside the
      // 190-unit dialog.
      const auto y = static_cast<std::int16_t>(35 + 16 * row);
      t.controls.push_back({.id = -1,
                            .kind = Kind::Label,
                            .text = labels[i],
                            .x = kLabelX[column],
                            .y = y,
                            .cx = 13,
                            .cy = 8});
      // Edit ids are consecutive from kFirstValueEdit, so the id minus kFirstValueEdit is the
      // index into working_ and into the wavelength labels.
      t.controls.push_back({.id = WhiteTileDlg::kFirstValueEdit + i,
                            .kind = Kind::Edit,
                            .text = u"",
                            .x = kEditX[column],
                            .y = y,
                            .cx = 40,
                            .cy = 14,
                            .style = form::kGroup});
    }
  }
  return t;
}

}  // namespace

// The template is built once and shared by every instance of the page.
const form::DialogTemplate& WhiteTileDlg::Template() const {
  static const form::DialogTemplate dialog = MakeTemplate();
  return dialog;
}

std::u16string WhiteTileDlg::FormatValue(float value) {
  char buffer[64];
  // Fixed notation with three decimals is locale-independent, so 92.5 shows as "92.500" and reads
  // back through ReadNumber. The widest float, when negative, needs 44 characters and still fits
  // the buffer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::fixed, 3);
  if (result.ec != std::errc()) return u"0.000";
  return text::Widen(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

float WhiteTileDlg::ParseValue(std::u16string_view value) {
  std::string narrow;
  for (std::size_t i = 0; i < value.size() && i < kValueChars; ++i) {
    // A non-ASCII unit becomes '?', where ReadNumber stops. So " 12.5x" gives 12.5, and text
    // without a leading number gives 0.
    narrow.push_back(value[i] < 0x80 ? static_cast<char>(value[i]) : '?');
  }
  std::size_t pos = 0;
  const std::optional<double> number = halvane::ReadNumber(narrow, pos);
  return number ? halvane::ToFloat(*number) : 0.0f;
}

void WhiteTileDlg::OnInit(form::Form& form) {
  // Edits work on a copy, and settings_ is written only in OnOk.
  std::copy(&settings_.whiteTile[0][0], &settings_.whiteTile[0][0] + 2 * kWhiteValues,
            &working_[0][0]);
  shownSet_ = 0;
  // Set 0 matches the Included radio button, which is checked just below.
  ShowSet(form, 0);
  form.SetCheck(kIncluded, true);
  form.SetCheck(kExcluded, false);
  const auto& serial = settings_.serialNumber;
  // The serial field need not be null-terminated, so its length is bounded by the array's 50
  // units.
  form.SetText(kSerialEdit,
               std::u16string_view(serial, text::BoundedLength(serial, std::size(serial))));
  context_.texts.LocalizeDialog(kDialogId, form);
}

void WhiteTileDlg::ShowSet(form::Form& form, int set) {
  for (int i = 0; i < kWhiteValues; ++i) {
    form.SetText(kFirstValueEdit + i, FormatValue(working_[set][i]));
  }
}

void WhiteTileDlg::StoreEdits(form::Form& form, int set) {
  for (int i = 0; i < kWhiteValues; ++i) {
    working_[set][i] = ParseValue(form.Text(kFirstValueEdit + i));
  }
}

void WhiteTileDlg::OnCommand(form::Form& form, int id, form::Event event) {
  if (event != form::Event::Clicked) return;
  if (id == kIncluded || id == kExcluded) {
    // The shown set's edits are saved before switching, otherwise the values typed into them would
    // be lost. Clicking the radio button already chosen just reformats the edits, so "5" becomes
    // "5.000".
    StoreEdits(form, shownSet_);
    shownSet_ = id == kExcluded ? 1 : 0;
    ShowSet(form, shownSet_);
  } else if (id == kLoadFromFile) {
    LoadFromFiles(form);
  }
}

void WhiteTileDlg::LoadFromFiles(form::Form& form) {
  plat::OpenFileOptions options;
  options.filter = {
      {context_.texts.LoadLocalString(kTileFilesId) + u" (*.DAT)", u"*.DAT"},
      {u"All Files (*.*)", u"*.*"},
  };
  options.defaultExtension = u"DAT";
  options.initialFileName = u"WHITESI.DAT";
  options.initialFolder = u"A:\\";
  options.multiSelect = true;
  options.fileMustExist = true;
  options.pathMustExist = true;
  options.hideReadOnly = true;
  options.hideNetworkButton = true;
  std::vector<std::u16string> paths;
  // If the file dialog is cancelled, nothing changes.
  if (!context_.ui.OpenFiles(&form, options, paths)) return;
  // Each file fills the set named by its first line, so a later file overwrites an earlier one for
  // the same set.
  for (const std::u16string& path : paths) LoadFile(form, path);
  // Loaded values reach the edits only through this refresh of the shown set.
  ShowSet(form, shownSet_);
}

void WhiteTileDlg::LoadFile(form::Form& form, const std::u16string& path) {
  const std::u16string caption = context_.texts.LoadLocalString(kTileFileErrorId);
  std::string content;
  bool opened = false;
  // A path longer than the driver's path buffer is not opened.
  if (text::ToUtf8(path).size() <= kPathLimit) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (file) {
      opened = true;
      // At most kTileFileLimit bytes are read; gcount then trims content to what the file actually
      // held.
      content.resize(halvane::kTileFileLimit);
      file.read(content.data(), static_cast<std::streamsize>(content.size()));
      content.resize(static_cast<std::size_t>(file.gcount()));
    }
  }
  if (!opened) {
    context_.ui.MessageBox(&form, u"Can't open file: " + path, caption, plat::Buttons::Ok);
    return;
  }
  const halvane::TileFile tile = halvane::ParseTileFile(content);
  if (!tile.valid) {
    context_.ui.MessageBox(&form, path + u" is not a valid white tile file.", caption,
                           plat::Buttons::Ok);
    return;
  }
  // Only the values that were read are replaced. A file with 12 numbers changes 360..470 nm and
  // keeps the rest of the set, and a valid file with no numbers changes nothing and shows no
  // message.
  for (int i = 0; i < tile.count; ++i) working_[tile.set][i] = tile.values[i];
}

void WhiteTileDlg::OnOk(form::Form& form) {
  // The shown set exists so far only in the edits, so it is stored before both sets are copied.
  StoreEdits(form, shownSet_);
  std::copy(&working_[0][0], &working_[0][0] + 2 * kWhiteValues, &settings_.whiteTile[0][0]);
  // CopyToField is passed the field's size of 50 units.
  text::CopyToField(form.Text(kSerialEdit), settings_.serialNumber,
                    std::size(settings_.serialNumber));
}
