// The control rules of the form layer (written in platform/form.h) as one
// table of operator actions and the events and state they must give. Every
// backend runs the same table on a small modeless test window: the model and
// the scripted and console operators on Linux, the Win32 backend under Wine.
#pragma once

#include <string>
#include <vector>

#include "platform/form.h"

namespace contract {

// Control ids for the contract window; 2 is the id Win32 uses for Cancel, which the Escape case
// expects to be pressed.
enum : int {
  kBar = 50,
  kEdit = 60,  // limit 5 (template); KillFocus keeps the focus while it holds "bad"
  kApply = 70,
  kCount = 80,  // drop-down combo, sorted "1".."5", limit 3 (set by OnInit)
  kIncluded = 91,
  kExcluded = 92,
  kBoth = 93,
  kReflectance = 94,  // its group starts at the group box before it
  kTransmittance = 95,
  kExtra = 96,  // alone: the label before it starts a group
  kCancel = 2,
};

// The template is built once, on the first call, and every backend reads the same object; the
// combo's items are listed out of order so that kSorted must put them as "1".."5", making item 1
// "2" and item 4 "5" in the cases.
inline const form::DialogTemplate& Window() {
  using form::Control;
  using form::Kind;
  static const form::DialogTemplate t{
      700,
      u"Contract",
      220,
      150,
      u"MS Sans Serif",
      8,
      {
          Control{kBar, Kind::ScrollBar, u"", 5, 5, 150, 10},
          Control{kEdit, Kind::Edit, u"", 5, 20, 60, 12, form::kNone, {}, 5},
          Control{kApply, Kind::Button, u"Apply", 70, 20, 40, 14},
          Control{kCount,
                  Kind::Combo,
                  u"",
                  120,
                  20,
                  30,
                  60,
                  form::kSorted,
                  {u"3", u"1", u"5", u"2", u"4"}},
          Control{-1, Kind::Label, u"Specular", 5, 40, 40, 8},
          Control{kIncluded, Kind::Radio, u"Included", 5, 50, 50, 10, form::kGroup},
          Control{kExcluded, Kind::Radio, u"Excluded", 5, 62, 50, 10},
          Control{kBoth, Kind::Radio, u"Both", 5, 74, 50, 10},
          Control{100, Kind::GroupBox, u"Type", 70, 40, 80, 50},
          Control{kReflectance, Kind::Radio, u"Reflectance", 75, 50, 60, 10},
          Control{kTransmittance, Kind::Radio, u"Transmittance", 75, 62, 60, 10},
          Control{-1, Kind::Label, u"Extra", 5, 95, 40, 8},
          Control{kExtra, Kind::Radio, u"Extra", 50, 95, 50, 10},
          Control{kCancel, Kind::Button, u"Cancel", 160, 120, 50, 14},
      },
  };
  return t;
}

// The switch has no default, so any value outside the listed events reaches the final return and
// shows as "?".
inline std::string EventName(form::Event e) {
  switch (e) {
    case form::Event::Clicked:
      return "Clicked";
    case form::Event::SelChange:
      return "SelChange";
    case form::Event::EditChange:
      return "EditChange";
    case form::Event::Scroll:
      return "Scroll";
    case form::Event::DoubleClicked:
      return "DoubleClicked";
    case form::Event::ScrollLineLeft:
      return "ScrollLineLeft";
    case form::Event::ScrollLineRight:
      return "ScrollLineRight";
    case form::Event::ScrollPageLeft:
      return "ScrollPageLeft";
    case form::Event::ScrollPageRight:
      return "ScrollPageRight";
    case form::Event::ScrollThumbTrack:
      return "ScrollThumbTrack";
    case form::Event::ScrollThumbPosition:
      return "ScrollThumbPosition";
    case form::Event::KillFocus:
      return "KillFocus";
  }
  return "?";
}

// Each UTF-16 unit below 0x80 becomes its ASCII char and any other unit one '?', so a surrogate
// pair gives two; the table's texts are all ASCII.
inline std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The window's logic: records every event (scroll events with the position
// the handler sees) and does what a page would.
class Logic : public form::DialogLogic {
 public:
  const form::DialogTemplate& Template() const override { return Window(); }
  // A range of 0 to 100 with a page of 10 puts the thumb's highest position at 100 - 10 + 1 = 91,
  // which is why a request for 95 ends at 91; the combo's limit of 3 comes from here, not the
  // template.
  void OnInit(form::Form& f) override {
    f.SetScrollRange(kBar, 0, 100);
    f.SetScrollPage(kBar, 10);
    f.SetTextLimit(kCount, 3);
  }
  void OnCommand(form::Form& f, int id, form::Event e) override {
    std::string line = EventName(e) + " " + std::to_string(id);
    // The position is read inside the handler, so each scroll line records what the logic sees
    // when the event arrives; the logic never moves the bar itself, which is why line and page
    // requests leave it at 30.
    if (id == kBar) line += " @" + std::to_string(f.ScrollPos(kBar));
    events.push_back(line);
    // Taking the focus back while the edit holds "bad" is the check whose effect the cases test:
    // the click on Apply or a radio that caused the loss is dropped.
    if (e == form::Event::KillFocus && id == kEdit && f.Text(kEdit) == u"bad") f.SetFocus(kEdit);
    // Only Cancel ends the window; the snapshot reports that as closed.
    if (e == form::Event::Clicked && id == kCancel) f.End(kCancel);
  }
  std::vector<std::string> events;
};

// The state the table checks, as one line.
inline std::string Snapshot(const form::Form& f, bool closed) {
  // A fresh window gives "pos=0 edit='' count=''/-1 radios= open": -1 is the combo's selection
  // when nothing is chosen, and each checked radio adds its id and a comma, in the fixed order
  // below.
  std::string out = "pos=" + std::to_string(f.ScrollPos(kBar));
  out += " edit='" + Narrow(f.Text(kEdit)) + "'";
  out += " count='" + Narrow(f.Text(kCount)) + "'/" + std::to_string(f.Selection(kCount));
  out += " radios=";
  // Checked radios from different groups can appear together, as in "92,95,96," after one click in
  // each of three groups.
  for (int id : {kIncluded, kExcluded, kBoth, kReflectance, kTransmittance, kExtra}) {
    if (f.IsChecked(id)) out += std::to_string(id) + ",";
  }
  out += closed ? " closed" : " open";
  return out;
}

// One record serves every operation; the builders below fill only the fields theirs uses and leave
// the rest at these defaults.
struct Step {
  enum class Op {
    Click,         // the operator clicks a button or radio
    Type,          // the operator replaces an edit's or combo's text
    Select,        // the operator picks item `value` of a list
    Scroll,        // the operator's scroll request (`value`: thumb position)
    Focus,         // the operator moves the focus with the keyboard
    Escape,        // the Escape key
    ProgramFocus,  // the logic calls SetFocus(id)
    ProgramRadio,  // the logic calls CheckRadioButton(kIncluded, kBoth, id)
    ProgramText,   // the logic calls SetText(id, text)
  };
  Op op;
  int id = 0;
  std::u16string text = {};
  int value = 0;
  // Only Scroll steps read this; the other builders leave it at Scroll.
  form::Event request = form::Event::Scroll;
};

inline Step Click(int id) {
  return {Step::Op::Click, id};
}
inline Step Type(int id, std::u16string text) {
  return {Step::Op::Type, id, std::move(text)};
}
inline Step Select(int id, int index) {
  return {Step::Op::Select, id, {}, index};
}
// Every scroll step targets kBar; pos matters only for the thumb requests, so line and page steps
// leave it 0.
inline Step Scroll(form::Event request, int pos = 0) {
  return {Step::Op::Scroll, kBar, {}, pos, request};
}
inline Step Focus(int id) {
  return {Step::Op::Focus, id};
}
inline Step Escape() {
  return {Step::Op::Escape};
}
inline Step ProgramFocus(int id) {
  return {Step::Op::ProgramFocus, id};
}
inline Step ProgramRadio(int id) {
  return {Step::Op::ProgramRadio, id};
}
inline Step ProgramText(int id, std::u16string text) {
  return {Step::Op::ProgramText, id, std::move(text)};
}

// A case's events are the exact lines Logic records, in order, and state is the Snapshot after the
// last step.
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> events;
  std::string state;
};

inline const std::vector<Case>& Cases() {
  using E = form::Event;
  // Reading "typed text is cut at the control's limit": "abcdefgh" in the edit keeps five units,
  // "12345" in the combo keeps three, and typing into the combo after the edit brings the edit's
  // KillFocus between the two EditChange events.
  static const std::vector<Case> cases{
      {"a line left at the start still arrives",
       {Scroll(E::ScrollLineLeft)},
       {"ScrollLineLeft 50 @0"},
       "pos=0 edit='' count=''/-1 radios= open"},
      {"line and page requests leave the bar where it was",
       {Scroll(E::ScrollThumbPosition, 30), Scroll(E::ScrollLineRight), Scroll(E::ScrollPageRight),
        Scroll(E::ScrollLineLeft), Scroll(E::ScrollPageLeft)},
       {"ScrollThumbPosition 50 @30", "ScrollLineRight 50 @30", "ScrollPageRight 50 @30",
        "ScrollLineLeft 50 @30", "ScrollPageLeft 50 @30"},
       "pos=30 edit='' count=''/-1 radios= open"},
      {"dragging and releasing at the same place both arrive",
       {Scroll(E::ScrollThumbTrack, 40), Scroll(E::ScrollThumbPosition, 40)},
       {"ScrollThumbTrack 50 @40", "ScrollThumbPosition 50 @40"},
       "pos=40 edit='' count=''/-1 radios= open"},
      {"the thumb stops where the last page still fits",
       {Scroll(E::ScrollThumbPosition, 95)},
       {"ScrollThumbPosition 50 @91"},
       "pos=91 edit='' count=''/-1 radios= open"},
      {"an edit losing the focus to a button is told first",
       {Type(kEdit, u"ok"), Click(kApply)},
       {"EditChange 60", "KillFocus 60", "Clicked 70"},
       "pos=0 edit='ok' count=''/-1 radios= open"},
      {"a focus check that keeps the focus swallows the click, once",
       {Type(kEdit, u"bad"), Click(kApply), Type(kEdit, u"fine"), Click(kApply)},
       {"EditChange 60", "KillFocus 60", "EditChange 60", "KillFocus 60", "Clicked 70"},
       "pos=0 edit='fine' count=''/-1 radios= open"},
      {"a focus check that keeps the focus stops a radio too",
       {Type(kEdit, u"bad"), Click(kExcluded)},
       {"EditChange 60", "KillFocus 60"},
       "pos=0 edit='bad' count=''/-1 radios= open"},
      {"the logic's own focus moves are no loss",
       {Focus(kEdit), ProgramFocus(kApply), Click(kApply)},
       {"Clicked 70"},
       "pos=0 edit='' count=''/-1 radios= open"},
      {"Escape is no focus loss and presses Cancel, which closes the window",
       {Type(kEdit, u"bad"), Escape()},
       {"EditChange 60", "Clicked 2"},
       "pos=0 edit='bad' count=''/-1 radios= closed"},
      {"typing into the drop-down combo clears its choice",
       {Select(kCount, 2), Type(kCount, u"7")},
       {"SelChange 80", "EditChange 80"},
       "pos=0 edit='' count='7'/-1 radios= open"},
      {"choosing an item puts its text in the combo's edit",
       {Type(kCount, u"9"), Select(kCount, 4)},
       {"EditChange 80", "SelChange 80"},
       "pos=0 edit='' count='5'/4 radios= open"},
      {"the logic's text in the combo leaves its choice and is not cut",
       {Select(kCount, 1), ProgramText(kCount, u"2345")},
       {"SelChange 80"},
       "pos=0 edit='' count='2345'/1 radios= open"},
      {"typed text is cut at the control's limit",
       {Type(kEdit, u"abcdefgh"), Type(kCount, u"12345")},
       {"EditChange 60", "KillFocus 60", "EditChange 80"},
       "pos=0 edit='abcde' count='123'/-1 radios= open"},
      {"a radio clears only the radios of its group",
       {Click(kReflectance), Click(kExcluded), Click(kTransmittance), Click(kExtra)},
       {"Clicked 94", "Clicked 92", "Clicked 95", "Clicked 96"},
       "pos=0 edit='' count=''/-1 radios=92,95,96, open"},
      {"a radio that receives the keyboard focus is not clicked",
       {Focus(kExcluded), Focus(kReflectance)},
       {},
       "pos=0 edit='' count=''/-1 radios= open"},
      {"CheckRadioButton checks one of a range and clears the others",
       {Click(kIncluded), Click(kReflectance), ProgramRadio(kBoth)},
       {"Clicked 91", "Clicked 94"},
       "pos=0 edit='' count=''/-1 radios=93,94, open"},
  };
  return cases;
}

}  // namespace contract
