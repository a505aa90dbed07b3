// CConfigure: the modal tabbed configuration sheet. It owns its page objects,
// takes the pages whose condition held when it was built, and relabels its
// tabs from the language file when it opens.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/form.h"

// One tab's relabelling: tab `tab` takes the "Caption" of [Dialog<dialogId>].
struct TabRelabel {
  int tab;
  int dialogId;
};

// What differs between the drivers' sheets besides their pages.
struct SheetLayout {
  std::span<const TabRelabel> relabel;
};

// Tab order per driver: Halvane450 1003 / 1007 / 1001 (always, always, port
// open); LumoVane3300 1003 / 1001 / 6001 (always, port open with model
// "Lumo-Vane 3300" or "Lumo-Vane 3300A", port open with "Lumo-Vane 3300A");
// TVK62_124 9001 / 9003 (always, port open).
extern const SheetLayout kHalvaneSheet;
extern const SheetLayout kLumoVaneSheet;
extern const SheetLayout kTvkSheet;

// A page and whether the sheet shows it, decided once when the sheet is built.
struct PageEntry {
  std::unique_ptr<form::DialogLogic> page;
  bool condition = true;
};

class CConfigure : public form::SheetLogic {
 public:
  // `caption`: the sheet's title; `startPage`: the tab it opens on (the first
  // when there is no such tab).
  CConfigure(DriverContext& context, std::u16string caption, int startPage,
             const SheetLayout& layout);

  // The same, taking the pages in tab order.
  CConfigure(DriverContext& context, std::u16string caption, int startPage,
             const SheetLayout& layout, std::vector<PageEntry> pages);

  // Takes the page; it is shown only when `condition` held now. The sheet
  // owns the page either way, and adds pages in the order of the calls.
  form::DialogLogic& AddPage(std::unique_ptr<form::DialogLogic> page, bool condition = true);

  template <class Page, class... Args>
  Page& Add(bool condition, Args&&... args) {
    auto page = std::make_unique<Page>(std::forward<Args>(args)...);
    Page& ref = *page;
    AddPage(std::move(page), condition);
    return ref;
  }

  // Shows the sheet; form::kIdOk or form::kIdCancel. May be shown again.
  int DoModal();

  // form::SheetLogic
  std::u16string Caption() const override { return caption_; }
  int PageCount() const override { return static_cast<int>(shown_.size()); }
  form::DialogLogic& Page(int index) override { return *shown_[static_cast<std::size_t>(index)]; }
  int StartPage() const override { return startPage_; }
  void OnInitSheet(form::SheetTabs& tabs) override;

 private:
  DriverContext& context_;
  std::u16string caption_;
  int startPage_;
  SheetLayout layout_;  // its relabelling list must outlive the sheet
  std::vector<std::unique_ptr<form::DialogLogic>> owned_;
  std::vector<form::DialogLogic*> shown_;
};
