// Every intake channel of one running halvoranwache binary, driven by a test that sends the same
// alarm content through each: a file in the watched directory, a mail in a POP3 mailbox and one in
// an IMAP inbox, a line of the POCSAG decoder (played on the test's event loop), a message on a
// serial cable and an SDS row. The text channels (file, mails) carry a "Tag: value" line per
// field; the pager channels (decoder, serial, SDS) the same fields as the items of one text,
// separated by "~".
#pragma once

#include <asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "takeover/Database.h"
#include "tests/support/Child.h"
#include "tests/support/DecoderServer.h"
#include "tests/support/Mailbox.h"
#include "tests/support/PtyPair.h"

namespace hw::test {

enum class TKanal { Datei, Pop3, Imap, Decoder, Seriell, Sds };
inline constexpr TKanal kAlleKanaele[] = {TKanal::Datei,   TKanal::Pop3,    TKanal::Imap,
                                          TKanal::Decoder, TKanal::Seriell, TKanal::Sds};
const char* KanalName(TKanal kanal);

// One alarm; every field as the Windows-1252 bytes the channel carries. The text channels leave
// empty fields out, the pager channels give them empty items.
struct TAlarm {
  std::string enr;  // the control-centre number (interne_nummer), which finds the incident
  std::string meldung;
  std::string strasse;
  std::string x, y;  // Gauss-Krüger coordinates (KOORDX, KOORDY)
  std::string art, stichwort, hausnummer, ort, ortsteil;
};

// The pager items' separator ([POCSAG] Trennzeichen): alarm fields must not contain it.
inline constexpr char kTrennzeichen = '~';

// Windows-1252 bytes as UTF-8 text; the five bytes the code page leaves unassigned stand for the
// C1 control of the same number. The test's own table, independent of the service's decoder.
std::string Cp1252ToUtf8(std::string_view bytes);

class TAlleKanaele {
 public:
  // Opens the stand-ins: a decoder server on `io`, a serial cable, and the POP3 mailbox and the
  // IMAP inbox of the users `mailUser` + "_pop3" and + "_imap", which log in with `mailPassword`.
  TAlleKanaele(asio::io_context& io, const std::string& mailUser, const std::string& mailPassword);
  TAlleKanaele(const TAlleKanaele&) = delete;
  TAlleKanaele& operator=(const TAlleKanaele&) = delete;

  // The ini sections that switch every channel on, and the rule files and folders the channels
  // need in the program folder `home`.
  std::string Ini() const;
  static void PutRules(const std::filesystem::path& home);

  // Runs `io` until the service has connected to the decoder; false when it did not.
  bool DecoderConnected();

  // Sends `alarm` through `kanal`. `db` writes the SDS row; `sim` (the central-server simulator)
  // announces it at once, as the central server does.
  void Send(TKanal kanal, const TAlarm& alarm, const std::filesystem::path& home, TDatabase& db,
            TChild& sim);

 private:
  asio::io_context& io_;
  TDecoderServer decoder_;
  TPtyPair serial_;
  TTestMailbox pop3_;
  TTestMailbox imap_;
  std::string mailPassword_;
  int files_ = 0;
};

// The incident whose interne_nummer is `enr`: the columns asked for as text, NULL as none; empty
// when there is no such incident (yet).
std::vector<std::optional<std::string>> IncidentColumns(TDatabase& db, const std::string& enr,
                                                        const std::vector<std::string>& columns);

}  // namespace hw::test
