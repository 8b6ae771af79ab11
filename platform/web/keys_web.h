// keys_web.h -- the page's key names (KeyboardEvent.code, the key's place on
// a US layout whatever the user's layout) as scan-code set 1.
#pragma once
#include <cstdint>
#include <string_view>

// False for a key the PC keyboard of the program does not have.
bool WebKey_ToSet1(std::string_view code, uint8_t* makeCode, bool* extended);
