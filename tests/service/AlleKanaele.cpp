// The intake channels of a running service, fed by a test.
#include "tests/service/AlleKanaele.h"

#include <signal.h>

#include <stdexcept>

#include "tests/support/Base64.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GeocodingServers.h"
#include "tests/support/Waiting.h"

namespace hw::test {
namespace {

// The RIC of every decoder alarm. PutRules lists it in riclist.txt with the letter "A", and Send
// passes the same pair to the decoder line, so the service accepts the page.
constexpr const char* kRic = "1234567";
// The SDS sender is written both into the [CheckSDS] Absender setting and into each inserted
// MESSAGING row, so the two always agree.
constexpr const char* kSdsAbsender = "4711";

// The code points of Windows-1252 bytes 0x80 to 0x9F; 0 where the code page assigns none.
constexpr char32_t kC1[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                              0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes `c` as UTF-8 in one, two or three bytes, which covers every value Cp1252ToUtf8 passes
// (at most 0x2122). For example, 0xE4 gives C3 A4, and 0x20AC takes the last branch and gives E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The fields of an alarm: the tag of the text channels, the column, the value.
struct TFeld {
  const char* tag;
  const char* spalte;
  std::string TAlarm::*wert;
};
// This order is the order of the tags.txt lines, of the pocsag_tags.txt columns and of the pager
// items. The service matches pager items to columns by position, so PagerText and PocsagTagRules
// must both read this one table.
constexpr TFeld kFelder[] = {{"ENR: ", "interne_nummer", &TAlarm::enr},
                             {"Meldung: ", "MELDUNG", &TAlarm::meldung},
                             {"Strasse: ", "STRASSE", &TAlarm::strasse},
                             {"X: ", "KOORDX", &TAlarm::x},
                             {"Y: ", "KOORDY", &TAlarm::y},
                             {"Art: ", "EINSATZART", &TAlarm::art},
                             {"Stichwort: ", "STICHWORT", &TAlarm::stichwort},
                             {"Hausnummer: ", "HAUSNUMMER", &TAlarm::hausnummer},
                             {"Ort: ", "ORT", &TAlarm::ort},
                             {"Ortsteil: ", "ORTSTEIL", &TAlarm::ortsteil}};

// The fields of `alarm` as "Tag: value" lines, CR LF after each; empty ones left out.
std::string TextLines(const TAlarm& alarm) {
  std::string text;
  for (const TFeld& feld : kFelder) {
    // Each line is the tag with its trailing space, then the value, e.g. "Ort: A\r\n".
    if (!(alarm.*feld.wert).empty()) text += feld.tag + alarm.*feld.wert + "\r\n";
  }
  return text;
}

// The fields of `alarm` as the items of a pager text.
std::string PagerText(const TAlarm& alarm) {
  std::string text;
  for (const TFeld& feld : kFelder) {
    // Compares the entry's address with the table's start, so the separator goes before every item
    // but the first. Ten fields give nine "~", and empty fields keep their place as empty items:
    // enr "1", meldung "Brand" and the rest empty give "1~Brand~~~~~~~~".
    if (&feld != kFelder) text += kTrennzeichen;
    text += alarm.*feld.wert;
  }
  return text;
}

// The body is the CR LF text lines in base64. The charset header declares Windows-1252 because the
// field bytes pass through unconverted.
std::string Mail(const TAlarm& alarm) {
  return "From: leitstelle@example.org\r\nSubject: Alarm\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=windows-1252\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Base64Lines(TextLines(alarm));
}

// The rule files: one tags.txt line per field, pocsag_tags.txt the columns in the same order.
std::string TagRules() {
  std::string rules;
  // Each rule maps a tag to its column, e.g. "Ort: :=ORT\r\n", with the tag's trailing space
  // included.
  for (const TFeld& feld : kFelder) rules += std::string(feld.tag) + ":=" + feld.spalte + "\r\n";
  return rules;
}
std::string PocsagTagRules() {
  std::string rules;
  for (const TFeld& feld : kFelder) rules += std::string(feld.spalte) + "\r\n";
  return rules;
}

}  // namespace

const char* KanalName(TKanal kanal) {
  switch (kanal) {
    case TKanal::Datei:
      return "Datei";
    case TKanal::Pop3:
      return "POP3";
    case TKanal::Imap:
      return "IMAP";
    case TKanal::Decoder:
      return "Decoder";
    case TKanal::Seriell:
      return "Seriell";
    case TKanal::Sds:
      return "SDS";
  }
  // Reached only for a value outside the enumerators, such as one made by a cast.
  return "?";
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char b : bytes) {
    const auto c = static_cast<unsigned char>(b);
    // Bytes 0x80 to 0x9F are looked up in kC1. Every other byte, and each unassigned one whose
    // entry is 0, keeps its own value as the code point. So 0x80 becomes U+20AC, 0x81 stays
    // U+0081, and 0xE4 becomes U+00E4.
    const char32_t assigned = c >= 0x80 && c <= 0x9F ? kC1[c - 0x80] : 0;
    AppendUtf8(out, assigned != 0 ? assigned : c);
  }
  return out;
}

TAlleKanaele::TAlleKanaele(asio::io_context& io, const std::string& mailUser,
                           const std::string& mailPassword)
    : io_(io),
      decoder_(io),
      pop3_(mailUser + "_pop3"),
      imap_(mailUser + "_imap"),
      mailPassword_(mailPassword) {
  pop3_.AddPassword(mailPassword);
  imap_.AddPassword(mailPassword);
}

std::string TAlleKanaele::Ini() const {
  // POP3 uses STARTTLS on the plain POP3 port, while IMAP connects to the IMAPS port; both check
  // the server against the test CA. Trennzeichen is kTrennzeichen, so the service splits pager
  // items at the character PagerText joins them with.
  return "[Checkdir]\nAktiv=1\nDir=eingang\n[POP3]\nAktiv=1\nChecktime=1\nHost=127.0.0.1\nPort=" +
         std::to_string(DovecotPop3Port()) + "\nUsername=" + pop3_.User() +
         "\nPasswort=" + mailPassword_ +
         "\nSSL=1\nSTARTTLS=1\nSslCa=" + (TestPkiDir() / "ca.crt").string() +
         "\n[IMAP]\nAktiv=1\nChecktime=1\nHost=127.0.0.1\nPort=" +
         std::to_string(DovecotImapsPort()) + "\nUsername=" + imap_.User() +
         "\nPasswort=" + mailPassword_ + "\nSslCa=" + (TestPkiDir() / "ca.crt").string() +
         "\n[POCSAG]\nAktiv=1\nHost=127.0.0.1\nPort=" + std::to_string(decoder_.Port()) +
         "\nTrennzeichen=" + std::string(1, kTrennzeichen) +
         "\n[Comport]\nAktiv=1\nPort=" + serial_.Device().string() +
         "\n[CheckSDS]\nAktiv=1\nAbsender=" + kSdsAbsender + "\n";
}

void TAlleKanaele::PutRules(const std::filesystem::path& home) {
  // This is the folder [Checkdir] Dir names; create_directory leaves an existing folder as it is.
  std::filesystem::create_directory(home / "eingang");
  PutFileBytes(home / "listdir.dat", "");
  PutFileBytes(home / "riclist.txt", std::string(kRic) + "A\r\n");
  PutFileBytes(home / "tags.txt", TagRules());
  PutFileBytes(home / "pocsag_tags.txt", PocsagTagRules());
  for (const char* empty : {"festtexte.txt", "pocsag_festtexte.txt", "replace.txt", "sql.txt"}) {
    PutFileBytes(home / empty, "");
  }
}

bool TAlleKanaele::DecoderConnected() {
  return RunUntil(io_, [&] { return decoder_.Connected(); });
}

void TAlleKanaele::Send(TKanal kanal, const TAlarm& alarm, const std::filesystem::path& home,
                        TDatabase& db, TChild& sim) {
  switch (kanal) {
    case TKanal::Datei: {
      // Written beside the watched directory and moved in, so that no pass sees half a file.
      const std::string name = "alarm" + std::to_string(++files_) + ".txt";
      PutFileBytes(home / name, TextLines(alarm));
      std::filesystem::rename(home / name, home / "eingang" / name);
      break;
    }
    case TKanal::Pop3:
      pop3_.Deliver(Mail(alarm));
      break;
    case TKanal::Imap:
      imap_.Deliver(Mail(alarm));
      break;
    case TKanal::Decoder:
      // The decoder line can only travel over a connection the service opened. If that never
      // happens, the test stops with an error instead of losing the alarm silently.
      if (!DecoderConnected()) throw std::runtime_error("the service did not connect the decoder");
      decoder_.Send(TDecoderServer::Standard(kRic, "A", PagerText(alarm)));
      break;
    case TKanal::Seriell:
      serial_.Write(PagerText(alarm));
      break;
    case TKanal::Sds:
      db.Execute("INSERT INTO MESSAGING (TYP,ABSENDER,INHALT) VALUES ('T',:a,:t)",
                 {{"a", std::string(kSdsAbsender)}, {"t", Cp1252ToUtf8(PagerText(alarm))}});
      sim.Signal(SIGUSR1);  // "UPDATE|MESSAGING"; the 60-second sdstimer would come too late
      break;
  }
}

std::vector<std::optional<std::string>> IncidentColumns(TDatabase& db, const std::string& enr,
                                                        const std::vector<std::string>& columns) {
  std::string list;
  // Joins the names with commas, e.g. {"MELDUNG", "ORT"} gives "MELDUNG,ORT". The names enter the
  // SQL text as given; only enr is bound.
  for (const std::string& c : columns) list += (list.empty() ? "" : ",") + c;
  const auto rs =
      db.Execute("SELECT " + list + " FROM EINSAETZE WHERE interne_nummer = :enr", {{"enr", enr}})
          .Rows;
  std::vector<std::optional<std::string>> row;
  // With no incident yet, the result is an empty vector. Otherwise only the first row is read, one
  // entry per requested column, with NULL as an empty optional.
  if (rs->Eof()) return row;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (rs->Field(i).IsNull()) {
      row.emplace_back();
    } else {
      row.emplace_back(rs->Field(i).AsString());
    }
  }
  return row;
}

}  // namespace hw::test
