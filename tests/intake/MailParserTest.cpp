// Mails as mailboxes deliver them, read into sender, parts and body: charsets and transfer
// encodings, the numbering of leaves, attachments, and the mails that cannot be read.
#include "intake/MailParser.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"

namespace hw {
namespace {

// Mail text written with LF line ends, sent with CR LF as a mailbox delivers it.
std::string Crlf(std::string_view text) {
  return ReplaceAll(text, "\n", "\r\n");
}

// Each case is parsed once with LF and once with CR LF line ends. Both must give the same body,
// which ends in CR LF even where the raw text has no final line end, as in the plain ASCII case.
// Neither form may produce any part.
TEST(MailParser, TextBodiesAreDecodedToUtf8WithCrLfLines) {
  struct Case {
    const char* name;
    std::string raw;
    std::string body;
  };
  const Case cases[] = {
      {"plain ASCII", "From: a@b.de\nSubject: x\n\nZeile 1\nZeile 2", "Zeile 1\r\nZeile 2\r\n"},
      {"quoted-printable ISO-8859-1",
       "From: a@b.de\nContent-Type: text/plain; charset=ISO-8859-1\n"
       "Content-Transfer-Encoding: quoted-printable\n\nEinsatz f=FCr Stra=DFe=\n 12\n",
       "Einsatz für Straße 12\r\n"},
      {"quoted-printable UTF-8",
       "From: a@b.de\nContent-Type: text/plain; charset=utf-8\n"
       "Content-Transfer-Encoding: quoted-printable\n\nM=C3=BCller\n",
       "Müller\r\n"},
      {"base64 Windows-1252",
       "From: a@b.de\nContent-Type: text/plain; charset=windows-1252\n"
       "Content-Transfer-Encoding: base64\n\nR3L232U=\n",
       "Größe\r\n"},
      // A NUL byte ends nothing, and the five bytes Windows-1252 leaves unassigned are not
      // dropped: they read as every other Windows-1252 text of the service reads them.
      {"base64 Windows-1252 with NUL and unassigned bytes",
       "From: a@b.de\nContent-Type: text/plain; charset=windows-1252\n"
       "Content-Transfer-Encoding: base64\n\nQQBCgZ2AIEM=\n",
       std::string("A\0B\xC2\x81\xC2\x9D\xE2\x82\xAC C\r\n", 14)},
      {"base64 UTF-8 with NUL",
       "From: a@b.de\nContent-Type: text/plain; charset=utf-8\n"
       "Content-Transfer-Encoding: base64\n\ndm9yAG5hY2ggw7w=\n",
       std::string("vor\0nach \xC3\xBC\r\n", 13)},
      {"8 bit without charset, not UTF-8",
       "From: a@b.de\n\nStra\xDF"
       "e",
       "Straße\r\n"},
      {"8 bit without charset, UTF-8",
       "From: a@b.de\n\nStra\xC3\x9F"
       "e",
       "Straße\r\n"},
      {"unknown charset", "From: a@b.de\nContent-Type: text/plain; charset=x-unbekannt\n\nK\xF6ln",
       "Köln\r\n"},
      {"HTML only", "From: a@b.de\nContent-Type: text/html; charset=utf-8\n\n<b>Alarm</b>\n",
       "<b>Alarm</b>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing both forms of the same mail shows that nothing in the result depends on the line end
    // the mailbox delivered.
    for (const std::string& raw : {c.raw, Crlf(c.raw)}) {
      const TMail mail = ParseMail(raw);
      EXPECT_EQ(mail.body, c.body);
      // A single text part becomes the body, and that holds for HTML-only mail as well, so `parts`
      // stays empty in every case.
      EXPECT_TRUE(mail.parts.empty());
      EXPECT_EQ(mail.sender, "a@b.de");
    }
  }
}

// Only leaves are counted. The mixed and alternative containers get no index, so the alternative's
// plain and HTML texts take indices 0 and 1 because they come first in the text. The XML and the
// named note follow as 2 and 3.
TEST(MailParser, LeavesAreNumberedInDocumentOrderWithoutTheirContainers) {
  const std::string raw = Crlf(
      "From: =?ISO-8859-1?Q?J=FCrgen?= <Leitstelle@Example.ORG>\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"aussen\"\n\n"
      "Dies ist eine Mail im MIME-Format.\n"
      "--aussen\n"
      "Content-Type: multipart/alternative; boundary=\"innen\"\n\n"
      "--innen\n"
      "Content-Type: text/plain; charset=ISO-8859-1\n"
      "Content-Transfer-Encoding: quoted-printable\n\n"
      "Gr=FC=DFe\n"
      "--innen\n"
      "Content-Type: text/html; charset=UTF-8\n\n"
      "<p>Gr\xC3\xBC\xC3\x9F"
      "e</p>\n"
      "--innen--\n"
      "--aussen\n"
      "Content-Type: application/xml\n"
      "Content-Disposition: attachment; filename*=UTF-8''M%C3%BCller.xml\n"
      "Content-Transfer-Encoding: base64\n\n"
      "PE1BVUU+PC9NQVVFPg==\n"
      "--aussen\n"
      "Content-Type: text/plain; name=\"notiz.txt\"\n\n"
      "kein Alarmtext\n"
      "--aussen--\n");
  const TMail mail = ParseMail(raw);
  // The sender is the address inside the angle brackets, kept in its own letter case. The encoded
  // display name in front of it plays no part.
  EXPECT_EQ(mail.sender, "Leitstelle@Example.ORG");
  EXPECT_EQ(mail.body, "");  // a multipart mail has no body of its own, not even its preamble
  ASSERT_EQ(mail.parts.size(), 4u);
  EXPECT_TRUE(mail.parts[0].isText);
  EXPECT_EQ(mail.parts[0].contentType, "text/plain");
  EXPECT_EQ(mail.parts[0].text, "Grüße\r\n");
  EXPECT_TRUE(mail.parts[1].isText);
  EXPECT_EQ(mail.parts[1].contentType, "text/html");
  EXPECT_EQ(mail.parts[1].text, "<p>Grüße</p>\r\n");
  EXPECT_FALSE(mail.parts[2].isText);
  EXPECT_EQ(mail.parts[2].contentType, "application/xml");
  // The file name comes from the `filename*=` parameter, with its UTF-8 percent-encoding decoded.
  EXPECT_EQ(mail.parts[2].fileName, "Müller.xml");
  // A non-text part holds its base64-decoded bytes as they are, with no CR LF appended as text
  // parts get.
  EXPECT_EQ(mail.parts[2].content, "<MAUE></MAUE>");
  // A named text part is an attachment, not a body.
  EXPECT_FALSE(mail.parts[3].isText);
  EXPECT_EQ(mail.parts[3].fileName, "notiz.txt");
  EXPECT_EQ(mail.parts[3].content, "kein Alarmtext");
}

// A lone non-text part leaves the body empty and becomes the single entry of `parts`, named by the
// `name` parameter of its content type.
TEST(MailParser, ASinglePartThatIsNoTextIsTheMailsOnlyAttachment) {
  const TMail mail =
      ParseMail(Crlf("From: a@b.de\nContent-Type: application/pdf; name=plan.pdf\n"
                     "Content-Transfer-Encoding: base64\n\nJVBERi0=\n"));
  EXPECT_EQ(mail.body, "");
  ASSERT_EQ(mail.parts.size(), 1u);
  EXPECT_FALSE(mail.parts[0].isText);
  EXPECT_EQ(mail.parts[0].fileName, "plan.pdf");
  EXPECT_EQ(mail.parts[0].content, "%PDF-");
}

TEST(MailParser, SenderIsTheFirstMailboxOrEmpty) {
  // In a group address, the first mailbox is taken, not the group's display name.
  EXPECT_EQ(ParseMail("From: Gruppe: x@y.de, z@y.de;\n\nt").sender, "x@y.de");
  EXPECT_EQ(ParseMail("Subject: ohne Absender\n\nt").sender, "");
  // An empty From header gives an empty sender rather than a parse error.
  EXPECT_EQ(ParseMail("From: \n\nt").sender, "");
}

// Each text either names no boundary, names one that never appears at the top or in a nested part,
// is empty, or has no header at all. Every one must throw `TMailParseError`.
TEST(MailParser, MailsWhoseStructureLosesContentAreRefused) {
  const char* const unreadable[] = {
      "From: a@b.de\nContent-Type: multipart/mixed\n\n--x\n\nText\n--x--\n",
      "From: a@b.de\nContent-Type: multipart/mixed; boundary=nie\n\nText ohne Teile\n",
      "From: a@b.de\nContent-Type: multipart/mixed; boundary=a\n\n--a\n"
      "Content-Type: multipart/alternative; boundary=nie\n\nText\n--a--\n",
      "",
      "kein Kopf, keine Mail",
  };
  for (const char* raw : unreadable) {
    SCOPED_TRACE(raw);
    // Only the CR LF form is parsed here.
    EXPECT_THROW(ParseMail(Crlf(raw)), TMailParseError);
  }
}

}  // namespace
}  // namespace hw
