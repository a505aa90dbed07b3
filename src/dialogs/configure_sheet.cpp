// The configuration sheet: page set, start page and tab relabelling.
#include "dialogs/configure_sheet.h"

#include "core/localisation.h"
#include "platform/ui.h"

namespace {
// Each pair is a tab index and the dialog whose caption relabels it. The arrays have static
// storage, so the spans in the layouts below stay valid as long as the sheets need them.
constexpr TabRelabel kHalvaneTabs[] = {{0, 1003}, {1, 1007}, {2, 1001}};
constexpr TabRelabel kLumoVaneTabs[] = {{0, 1003}, {1, 1001}, {2, 6001}};
constexpr TabRelabel kTvkTabs[] = {{0, 9001}, {1, 9003}};
}  // namespace

const SheetLayout kHalvaneSheet{kHalvaneTabs};
const SheetLayout kLumoVaneSheet{kLumoVaneTabs};
const SheetLayout kTvkSheet{kTvkTabs};

CConfigure::CConfigure(DriverContext& context, std::u16string caption, int startPage,
                       const SheetLayout& layout)
    : context_(context), caption_(std::move(caption)), startPage_(startPage), layout_(layout) {}

CConfigure::CConfigure(DriverContext& context, std::u16string caption, int startPage,
                       const SheetLayout& layout, std::vector<PageEntry> pages)
    : CConfigure(context, std::move(caption), startPage, layout) {
  for (PageEntry& entry : pages) {
    // An entry without a page takes no tab.
    if (entry.page) AddPage(std::move(entry.page), entry.condition);
  }
}

form::DialogLogic& CConfigure::AddPage(std::unique_ptr<form::DialogLogic> page, bool condition) {
  // The reference is taken before the move empties the pointer. The page object itself does not
  // move, so the pointer kept in shown_ stays valid while owned_ grows.
  form::DialogLogic& ref = *page;
  owned_.push_back(std::move(page));
  if (condition) shown_.push_back(&ref);
  return ref;
}

int CConfigure::DoModal() {
  // The sheet sees its pages only through PageCount and Page, which read shown_ alone; pages added
  // with a false condition are owned but never shown.
  return context_.ui.RunSheet(*this);
}

void CConfigure::OnInitSheet(form::SheetTabs& tabs) {
  // Tabs whose page was not added are passed over by LocalizePageTab itself.
  for (const TabRelabel& r : layout_.relabel)
    context_.texts.LocalizePageTab(r.tab, r.dialogId, tabs);
}
