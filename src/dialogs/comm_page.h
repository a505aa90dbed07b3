// The communications page: the serial port and its line settings, read from
// and written to the PortSettings block that starts every settings record.
#pragma once

#include "core/context.h"
#include "core/serial_port.h"
#include "platform/form.h"

// Control ids, the same in dialogs 1003 and 9001.
enum CommControl : int {
  kPortList = 1011,
  kBaudList = 1014,
  kDataBitsList = 1015,
  kParityList = 1016,
  kStopBitsList = 1017,
};

// Dialog 1003 ("Communications Setup", Halvane450 and LumoVane3300) and
// dialog 9001 ("Communication Setup", TVK62_124).
const form::DialogTemplate& SetupDlgTemplate();
const form::DialogTemplate& CommunicationSetupDlgTemplate();

class CommunicationsPage : public form::DialogLogic {
 public:
  // `defaultBaudItem`: the bit-rate item a first configuration shows.
  CommunicationsPage(DriverContext& context, PortSettings& port,
                     const form::DialogTemplate& dialogTemplate, int defaultBaudItem);

  const form::DialogTemplate& Template() const override { return template_; }
  // Relabels, lists the ports, then selects the stored values (or the defaults).
  void OnInit(form::Form& form) override;
  // Writes the selections into the block; a list without a selection keeps its value.
  void OnOk(form::Form& form) override;

 private:
  DriverContext& context_;
  PortSettings& port_;
  const form::DialogTemplate& template_;
  int defaultBaudItem_;
};

// Halvane450 and LumoVane3300 (dialog 1003).
class SetupDlg : public CommunicationsPage {
 public:
  static constexpr int kHalvaneDefaultBaudItem = 6;   // "19200"
  static constexpr int kLumoVaneDefaultBaudItem = 5;  // "9600"
  SetupDlg(DriverContext& context, PortSettings& port, int defaultBaudItem)
      : CommunicationsPage(context, port, SetupDlgTemplate(), defaultBaudItem) {}
};

// TVK62_124 (dialog 9001).
class CCommunicationSetupDlg : public CommunicationsPage {
 public:
  static constexpr int kDefaultBaudItem = 5;  // "9600"
  CCommunicationSetupDlg(DriverContext& context, PortSettings& port)
      : CommunicationsPage(context, port, CommunicationSetupDlgTemplate(), kDefaultBaudItem) {}
};
