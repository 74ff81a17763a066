// The check of one rule file: its lines split as the evaluation splits them, and every part that
// the evaluation would fail on tried out without an alarm.
#include "evaluation/Regelpruefung.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "evaluation/Regelzeilen.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

using TSchwere = TBefund::TSchwere;

class TPruefer {
 public:
  TPruefer(const std::filesystem::path& datei, const TSpalten* spalten,
           std::vector<TBefund>& befunde)
      : datei_(datei), spalten_(spalten), befunde_(befunde) {}

  void Melde(TSchwere schwere, std::size_t zeile, std::string text) {
    befunde_.push_back({schwere, datei_, zeile, std::move(text)});
  }

  // A pattern is compiled as the evaluation compiles it, with the same options and limits.
  void Muster(std::size_t zeile, std::string_view muster) {
    try {
      const TRegex regex(muster);
    } catch (const TRegexError& e) {
      Melde(TSchwere::Fehler, zeile, std::string("ungültiges Muster: ") + e.what());
    }
  }

  void Spalte(std::size_t zeile, std::string_view name) {
    if (spalten_ == nullptr) return;
    try {
      spalten_->Spalte(name);
    } catch (const std::runtime_error& e) {
      Melde(TSchwere::Fehler, zeile, e.what());
    }
  }

  // A warning for every line that is not blank and that the split did not take as a rule.
  void Uebergangen(const std::vector<std::string>& zeilen, const std::set<std::size_t>& regeln,
                   const std::string& text) {
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
      if (!regeln.contains(i + 1) && !Trim(zeilen[i]).empty())
        Melde(TSchwere::Warnung, i + 1, text);
    }
  }

 private:
  const std::filesystem::path& datei_;
  const TSpalten* spalten_;
  std::vector<TBefund>& befunde_;
};

void Ersetzungen(const std::vector<std::string>& zeilen, TPruefer& p) {
  using TArt = TErsetzungsregel::TArt;
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    if (Trim(zeilen[i]).empty()) continue;
    std::string puffer;
    const TErsetzungsregel regel = Ersetzungsregel(zeilen[i], puffer);
    if (regel.Art == TArt::Keine) {
      p.Melde(TSchwere::Warnung, i + 1, "kein \":=\": die Zeile ändert nichts");
    } else if (regel.Art == TArt::Muster) {
      p.Muster(i + 1, regel.Alt);
    } else if (regel.Alt.empty()) {
      p.Melde(TSchwere::Warnung, i + 1, "kein Suchtext vor \":=\": die Regel ändert nichts");
    }
  }
}

void Tags(const std::vector<std::string>& zeilen, TPruefer& p) {
  std::set<std::size_t> regeln;
  for (const TTagRegel& regel : TagRegeln(zeilen)) {
    regeln.insert(regel.Zeile);
    p.Spalte(regel.Zeile, regel.Spalte);
  }
  p.Uebergangen(zeilen, regeln, "keine Regel TAG:=SPALTE: die Zeile passt nie");
}

// Line i names the column of item i; an empty line skips its item.
void PocsagTags(const std::vector<std::string>& zeilen, TPruefer& p) {
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    if (!zeilen[i].empty()) p.Spalte(i + 1, zeilen[i]);
  }
}

void Festtexte(const std::vector<std::string>& zeilen, TPruefer& p) {
  std::set<std::size_t> regeln;
  for (const TFesttextRegel& regel : FesttextRegeln(zeilen)) {
    regeln.insert(regel.Zeile);
    if (regel.IstMuster) p.Muster(regel.Zeile, regel.Muster);
  }
  p.Uebergangen(zeilen, regeln, "kein \":=\": die Zeile fügt nie etwas hinzu");
}

}  // namespace

void PruefeRegeldatei(const std::filesystem::path& datei, TRegeldatei art, const TSpalten* spalten,
                      std::vector<TBefund>& befunde) {
  TPruefer p(datei, spalten, befunde);
  std::error_code ec;
  if (!std::filesystem::exists(datei, ec) && !ec) {
    p.Melde(TSchwere::Fehler, 0, "fehlt");
    return;
  }
  std::vector<std::string> zeilen;
  try {
    zeilen = ReadTextLines(datei);
  } catch (const std::exception& e) {
    p.Melde(TSchwere::Fehler, 0, e.what());
    return;
  }
  const std::size_t erster = befunde.size();
  switch (art) {
    case TRegeldatei::Ersetzung:
      Ersetzungen(zeilen, p);
      break;
    case TRegeldatei::Tags:
      Tags(zeilen, p);
      break;
    case TRegeldatei::PocsagTags:
      PocsagTags(zeilen, p);
      break;
    case TRegeldatei::Festtexte:
      Festtexte(zeilen, p);
      break;
  }
  // In the order of the lines, as the administrator reads the file.
  std::stable_sort(befunde.begin() + static_cast<std::ptrdiff_t>(erster), befunde.end(),
                   [](const TBefund& a, const TBefund& b) { return a.Zeile < b.Zeile; });
}

}  // namespace hw
