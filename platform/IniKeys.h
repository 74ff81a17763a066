// Typed keys of an ini file: section, key and default together, read with one call, and a plain
// description of each key (section, key, type, default) so that the keys a program knows can be
// listed and checked. Each part of the program defines the keys it reads next to its code.
#pragma once

#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace hw {

struct IniText {
  std::string_view section, key, def;
};
struct IniInteger {
  std::string_view section, key;
  int def;
};
struct IniBool {
  std::string_view section, key;
  bool def;
};

inline std::string Read(const TIniFile& ini, const IniText& k) {
  return ini.ReadString(k.section, k.key, k.def);
}
inline int Read(const TIniFile& ini, const IniInteger& k) {
  return ini.ReadInteger(k.section, k.key, k.def);
}
inline bool Read(const TIniFile& ini, const IniBool& k) {
  return ini.ReadBool(k.section, k.key, k.def);
}

enum class TIniType { Text, Integer, Bool };

// One known key as a table row, made implicitly from a typed key so that a table lists the keys
// themselves. The default is kept in the form of its type: `textDefault` for texts,
// `numberDefault` for integers and booleans (0 or 1).
struct TIniKey {
  std::string_view section, key;
  TIniType type;
  std::string_view textDefault;
  int numberDefault;

  constexpr TIniKey(const IniText& k)
      : section(k.section),
        key(k.key),
        type(TIniType::Text),
        textDefault(k.def),
        numberDefault(0) {}
  constexpr TIniKey(const IniInteger& k)
      : section(k.section), key(k.key), type(TIniType::Integer), numberDefault(k.def) {}
  constexpr TIniKey(const IniBool& k)
      : section(k.section), key(k.key), type(TIniType::Bool), numberDefault(k.def ? 1 : 0) {}
};

}  // namespace hw
