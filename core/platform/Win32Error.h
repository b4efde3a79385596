#pragma once

#include <string>

namespace velmora {

// "TEXT (error N)" for a Win32 error code, for the reasons core hands to its callers.
std::string Win32ErrorText(unsigned long code);

// A UTF-8 name as Windows' wide form; empty when the text is not valid UTF-8.
std::wstring WidenUtf8(const std::string& text);
// A wide text as UTF-8.
std::string NarrowToUtf8(const std::wstring& text);

}  // namespace velmora
