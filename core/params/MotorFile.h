#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/params/MotorParameters.h"

namespace velmora {

// The motor parameter file (a backup's "drive-NN.motor.txt"): "#MOTOR PARAMETER",
// "#NO\tNAME\tVALUE", then "NUMBER\tNAME\tVALUE" for numbers 100 ... 230, CR LF line ends.

inline constexpr std::size_t kMotorFileMaxBytes = 64 * 1024;

// The values of the defined rows 0 ... 130 (parameter numbers 100 ... 230).
using MotorFileValues = std::array<std::uint8_t, kMotorParameterDefined>;

std::string FormatMotorFile(const MotorFileValues& values);

struct MotorFileReadResult {
  bool ok = false;
  std::string message;  // "line N: ..." naming the damage, or what is missing
  int line = 0;         // line of the damage (1 = first); 0 for a missing number or the size
  MotorFileValues values{};  // only when ok
};
// Every defined number exactly once, values 0 ... 255; comment ("#") and blank lines skipped.
MotorFileReadResult ParseMotorFile(std::string_view text);

// The values into `store`, rows 0 ... 130 in order (StoreMotorValue of one drive, or a record).
void ApplyMotorFile(const MotorFileValues& values,
                    const std::function<void(int index, std::uint8_t value)>& store);

}  // namespace velmora
