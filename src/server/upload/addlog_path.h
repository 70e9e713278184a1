#pragma once

#include <string>
#include <string_view>

namespace quillom {

// "/port/addlog.asp?imei=…&model=…&data=…" with every byte of the values other than letters,
// digits and "-._~" percent-encoded, so that each value reaches the server unchanged.
std::string addlogPath(std::string_view imei, std::string_view model, std::string_view data);

}  // namespace quillom
