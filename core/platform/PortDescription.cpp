// The one-line description of a port, the same on every system.
#include <string>

#include "core/platform/SerialPortList.h"

namespace velmora {

std::string DescribePort(const SerialPortInfo& port) {
  std::string text;
  auto add = [&text](const std::string& part, const char* separator) {
    if (part.empty()) return;
    if (!text.empty()) text += separator;
    text += part;
  };
  if (!port.vendorId.empty() && !port.productId.empty())
    add(port.vendorId + ":" + port.productId, "");
  add(port.manufacturer, " ");
  add(port.product, " ");
  if (!port.serialNumber.empty()) add("serial " + port.serialNumber, ", ");
  add(port.stableName, ", ");
  add(port.friendlyName, ", ");
  return text;
}

}  // namespace velmora
