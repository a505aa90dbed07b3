// The configure prompt: its resources, its answers and its relabelling.
#include "dialogs/configure_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_env.h"

namespace {

using dialogs_test::DialogEnv;
namespace act = plat::test::act;

// Both prompt templates share the 235 by 96 size, the 50 by 14 buttons at y 66 and the wrapping
// message box. They differ in the Configure button's id and in the x positions.
TEST(ConfigurePromptResources, LayoutOfBothDialogs) {
  struct Case {
    int dialogId, configureId, configureX, cancelX, messageX;
  } cases[] = {{1011, 1066, 35, 157, 23}, {9004, 1001, 12, 134, 0}};
  for (const Case& c : cases) {
    const form::DialogTemplate& t = ConfigurePromptTemplate(c.dialogId);
    EXPECT_EQ(t.id, c.dialogId);
    EXPECT_EQ(t.caption, u"Dialog");
    EXPECT_EQ(t.cx, 235);
    EXPECT_EQ(t.cy, 96);
    const form::Control* configure = t.Find(c.configureId);
    const form::Control* cancel = t.Find(form::kIdCancel);
    const form::Control* message = t.Find(MBConfigureDlg::kMessageId);
    ASSERT_NE(configure, nullptr);
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(configure->kind, form::Kind::DefaultButton);
    EXPECT_EQ(configure->text, u"Configure");
    EXPECT_EQ(cancel->text, u"Cancel");
    EXPECT_EQ((std::vector<int>{configure->x, configure->y, configure->cx, configure->cy}),
              (std::vector<int>{c.configureX, 66, 50, 14}));
    EXPECT_EQ((std::vector<int>{cancel->x, cancel->y, cancel->cx, cancel->cy}),
              (std::vector<int>{c.cancelX, 66, 50, 14}));
    EXPECT_EQ((std::vector<int>{message->x, message->y, message->cx, message->cy}),
              (std::vector<int>{c.messageX, 15, 194, 43}));
    EXPECT_TRUE(message->style & form::kWrap);
  }
}

// Enter and the Configure button both end the prompt with OK. Escape, Cancel, and closing with no
// scripted action end it with Cancel. Only the last case uses up the script.
TEST(ConfigurePrompt, AnswersOfEachWayOut) {
  struct Case {
    const char* what;
    int dialogId;
    std::vector<plat::test::Action> actions;
    int result;
    bool ranOut;
  } cases[] = {
      {"Enter is Configure", 1011, {act::Enter()}, form::kIdOk, false},
      {"Enter is Configure (9004)", 9004, {act::Enter()}, form::kIdOk, false},
      {"Configure button", 1011, {act::Click(1066)}, form::kIdOk, false},
      {"Configure button (9004)", 9004, {act::Click(1001)}, form::kIdOk, false},
      {"Escape", 1011, {act::Escape()}, form::kIdCancel, false},
      {"Cancel button", 9004, {act::Click(form::kIdCancel)}, form::kIdCancel, false},
      {"closed without an answer", 1011, {}, form::kIdCancel, true},
  };
  // The loop needs non-const access because each case's actions are moved into the fake UI.
  for (Case& c : cases) {
    DialogEnv env;
    MBConfigureDlg prompt(env.context, u"message", u"caption", c.dialogId);
    env.ui.Dialog(std::move(c.actions));
    EXPECT_EQ(prompt.DoModal(), c.result) << c.what;
    EXPECT_EQ(env.ui.RanOut(), c.ranOut) << c.what;
    EXPECT_TRUE(env.ui.Problems().empty()) << c.what << "\n" << env.ui.Report();
  }
}

// The caller's caption and message replace the template's. The prompt opens without an owner
// window, and the message shows string 28 as the environment's text table supplies it.
TEST(ConfigurePrompt, CallersCaptionAndMessageReplaceTheResources) {
  DialogEnv env;
  MBConfigureDlg prompt(env.context, env.texts.LoadLocalString(28), u"TVK", 9004);
  env.ui.Dialog({act::Escape()});
  prompt.DoModal();
  const plat::test::Record& shown = env.ui.Log().at(0);
  EXPECT_EQ(shown.caption, u"TVK");
  EXPECT_FALSE(shown.hasOwner);
  EXPECT_EQ(shown.opened.at(0).Text(MBConfigureDlg::kMessageId),
            u"The instrument is not responding.");
  EXPECT_EQ(shown.opened.at(0).Text(1001), u"Configure");
}

// The language file renames the Configure and Cancel buttons. Its Caption entry does not replace
// the caller's caption, and the message stays exactly as the caller passed it.
TEST(ConfigurePrompt, LanguageFileRenamesButtonsButNotCaptionOrMessage) {
  struct Case {
    std::u16string_view base;
    int dialogId;
    int configureId;
    std::u16string file;
  } cases[] = {
      {u"HALVANE", 1011, 1066,
       u"[Dialog1011]\nCaption=Datei\n1066=Einstellen\n2=Abbrechen\n1065=aus der Datei\n"},
      {u"TVK62_124", 9004, 1001,
       u"[Dialog9004]\nCaption=Datei\n1001=Einstellen\n2=Abbrechen\n1065=aus der Datei\n"},
  };
  for (const Case& c : cases) {
    DialogEnv env;
    env.UseGerman(c.base, c.file);
    MBConfigureDlg prompt(env.context, u"from the caller", u"Vantrel", c.dialogId);
    env.ui.Dialog({act::Enter()});
    EXPECT_EQ(prompt.DoModal(), form::kIdOk);
    const plat::test::WindowView& v = env.ui.Log().at(0).opened.at(0);
    EXPECT_EQ(v.caption, u"Vantrel");
    EXPECT_EQ(v.Text(MBConfigureDlg::kMessageId), u"from the caller");
    EXPECT_EQ(v.Text(c.configureId), u"Einstellen");
    EXPECT_EQ(v.Text(form::kIdCancel), u"Abbrechen");
  }
}

}  // namespace
