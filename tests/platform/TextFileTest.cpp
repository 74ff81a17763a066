/*
 * Checks the text-file helpers against byte strings and real files in a temporary folder: decoding
 * by byte-order mark, XML declaration or Windows-1252 fallback, splitting lines, converting and
 * folding between UTF-8 and Windows-1252, reading files, and writing them. The write tests check
 * that a replacement is atomic and leaves no temporary file, that the replaced file's owner and
 * permissions carry over, that a new file takes the umask while the umask is never touched, and
 * that numbered new files never overwrite existing ones. Tests that need root skip themselves
 * otherwise, and the umask definition below counts calls made anywhere in the process.
 */
#include "platform/TextFile.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

// Every umask(2) call of this test program passes here, so that a test can tell that a write
// does not change the process umask, not even for a moment (another thread could create a file
// meanwhile).
static int umaskCalls = 0;
// Because this program defines umask with C linkage, its calls to umask reach this definition,
// which counts the call and then changes the mask through the raw system call, so behaviour stays
// the same.
extern "C" mode_t umask(mode_t mask) noexcept {
  ++umaskCalls;
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace hw {
namespace {

using test::FileBytes;
using test::PutFileBytes;

// Counts every entry directly in dir, whether file, folder or link; the write tests use it to
// prove that no temporary file is left behind.
int EntriesIn(const std::filesystem::path& dir) {
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  return entries;
}

// For a missing path this records a non-fatal failure and returns a zeroed record, so the checks
// that follow fail rather than read garbage.
struct stat StatOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) ADD_FAILURE() << "no file " << path;
  return st;
}

// One decoding case: a name shown on failure, the raw input bytes and the expected UTF-8 text.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

TEST(TextFile, DecodesByByteOrderMarkOrAsWindows1252) {
  // Inputs with embedded zero bytes are built with an explicit length, since a plain literal would
  // end at the first zero. A mark is stripped and selects UTF-8, UTF-16 LE or UTF-16 BE, text
  // without a mark is read as Windows-1252, and malformed sequences, lone surrogates and an odd
  // trailing byte become U+FFFD rather than an error.
  const std::vector<DecodeCase> cases = {
      {"utf8 bom",
       "\xEF\xBB\xBFStra\xC3\x9F"
       "e \xE2\x82\xAC",
       "Straße €"},
      {"utf16le with surrogate pair",
       std::string("\xFF\xFE"
                   "A\0\xDF\0\xAC\x20\x3D\xD8\x00\xDE",
                   12),
       "Aß€\U0001F600"},
      {"utf16be with surrogate pair", std::string("\xFE\xFF\0A\0\xDF\x20\xAC\xD8\x3D\xDE\x00", 12),
       "Aß€\U0001F600"},
      {"windows-1252",
       "Stra\xDF"
       "e \x80 \x84x\x93",
       "Straße € „x“"},
      {"unassigned windows-1252 byte keeps its code", "\x81\x9D", "\xC2\x81\xC2\x9D"},
      {"malformed utf8 after bom", "\xEF\xBB\xBF\xC3(\xC0\xAF", "\uFFFD(\uFFFD\uFFFD"},
      {"utf8 encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80!", "\uFFFD\uFFFD\uFFFD!"},
      {"lone utf16 surrogate",
       std::string("\xFF\xFE\x00\xD8"
                   "A\0",
                   6),
       "\uFFFDA"},
      {"odd trailing utf16 byte",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       "A\uFFFD"},
      {"bom only", "\xEF\xBB\xBF", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeTextBytes(c.bytes), c.text) << c.name;
}

// CR LF, a lone CR and a lone LF each end one line, and a final line end adds no empty line, so
// "\n" yields one empty line and "" yields none.
TEST(TextFile, SplitsAtEveryKindOfLineEnd) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\r\nb", {"a", "", "b"}},  // LF, then CR LF: one empty line between
      {"a\r\rb", {"a", "", "b"}},
      {"\n", {""}},
      {"", {}},
      {"x", {"x"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(SplitLines(text), lines) << text;
}

TEST(TextFile, ConvertsBetweenUtf8AndWindows1252) {
  EXPECT_EQ(Utf8ToAnsi("Straße € „ä“"),
            "Stra\xDF"
            "e \x80 \x84\xE4\x93");
  // Each character outside the code page becomes one '?', however many bytes it takes in UTF-8.
  EXPECT_EQ(Utf8ToAnsi("Łódź"),
            "?\xF3"
            "d?");                           // the code page lacks two of the letters
  EXPECT_EQ(Utf8ToAnsi("a\xC3(b"), "a?(b");  // a malformed byte becomes '?' as well
  EXPECT_EQ(Utf8ToAnsi("\U0001F600"), "?");
  std::string all;
  // A round trip over all 256 byte values shows that every Windows-1252 byte, unassigned ones
  // included, comes back as itself.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

// The input is text whose characters may be Windows-1252 bytes of misread UTF-8; where such
// characters form a valid UTF-8 sequence they are replaced by the character it encodes, and
// everything else is kept.
TEST(TextFile, AnsiBytesAsUtf8RepairsMisreadUtf8AndLeavesCorrectTextAlone) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"StraÃŸe", "Straße"},
      {"â‚¬ 5", "€ 5"},
      {"Ã¤Ã¶Ã¼", "äöü"},
      {"Straße", "Straße"},  // ß followed by 'e' is no UTF-8 sequence: kept
      {"Ã", "Ã"},            // a lone lead byte keeps its Windows-1252 meaning
      {"ÃŸ€", "ß€"},
      {"Łódź Ã¤", "Łódź ä"},   // characters outside the code page are kept as they are
      {"a\xC3(", "a\uFFFD("},  // a malformed input byte is replaced
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AnsiBytesAsUtf8(in), out) << in;
}

TEST(TextFile, FoldToAnsiKeepsWhatWindows1252ShowsAndFoldsTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // the code page's own characters stay, also the typographic ones
      {"Straße 5, Höhe 3 – „Brand“ € … ‰ Œuvre Šárka Žižka ÿ", ""},
      {"\t\r\n\x01 A", ""},
      // letters with diacritics that it lacks become their base letters (ó, á, é it has)
      {"Łódź Gdańsk Kraków", "Lódz Gdansk Kraków"},
      {"Dvořák Čapek Ěř Ůů Ťť Ďď Ňň", "Dvorák Capek Er Uu Tt Dd Nn"},
      {"İstanbul ığş ĞŞ", "Istanbul igs GS"},
      {"Timișoara Țară Őrség Űr", "Timisoara Tara Orség Ur"},
      {"Ĳssel ĳs ŉ ẞ ŀl Ħ ĸ ſ", "IJssel ijs 'n SS ll H k s"},
      // a letter written as base letter and combining mark keeps its base letter
      {"Mu\u0308ller e\u0301", "Muller e"},
      // dashes, quotes, spaces and full-width forms
      {"A\u2010B\u2011C\u2012D\u2015E\u2212F\u2043G", "A-B-C-D-E-F-G"},
      {"\u201Bx\u201F 5\u2032 6\u2033", "'x\" 5' 6\""},
      {"a\u2002b\u2009c\u202Fd\u3000e", "a b c d e"},
      {"a\u200Bb\u200Dc\u2060d\uFEFFe", "abcde"},
      {"\uFF21\uFF42\uFF10\uFF01\uFF5E", "Ab0!~"},
      {"1\u20442 3\u22154", "1/2 3/4"},
      // everything else becomes "?", a malformed byte too
      {"Москва 東京 \U0001F692 \u2192", "?????? ?? ? ?"},
      {"a\xC3(b\xFF", "a?(b?"},
      {"", ""},
  };
  for (const auto& [in, expected] : cases) {
    const std::string folded = FoldToAnsi(in);
    // An empty expectation means the input must come back unchanged, which keeps the long lines of
    // code-page characters from being written twice.
    EXPECT_EQ(folded, expected.empty() ? in : expected) << in;
    // Whatever came in, the result is text that Windows-1252 holds entirely.
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(folded)), folded) << in;
  }
}

TEST(TextFile, ReadsFilesInEachEncodingAsLines) {
  test::TempDir dir;
  PutFileBytes(dir / "ansi.txt",
               "Stra\xDF"
               "e\r\nzwei\rdrei\n");
  PutFileBytes(dir / "utf8.txt",
               "\xEF\xBB\xBFStra\xC3\x9F"
               "e\r\nzwei\rdrei\n");
  // sizeof minus one drops the zero that the literal adds at its end while keeping the zeros
  // inside it.
  constexpr char utf16[] = "\xFF\xFES\0t\0r\0\xE1\0\xDF\0e\0\r\0\n\0z\0w\0e\0i\0\r\0d\0r\0e\0i\0";
  PutFileBytes(dir / "utf16.txt", std::string(utf16, sizeof utf16 - 1));
  const std::vector<std::string> want = {"Straße", "zwei", "drei"};
  EXPECT_EQ(ReadTextLines(dir / "ansi.txt"), want);
  EXPECT_EQ(ReadTextLines(dir / "utf8.txt"), want);
  // The UTF-16 file spells its first word with an extra letter, so its first line differs from the
  // others.
  EXPECT_EQ(ReadTextLines(dir / "utf16.txt"), (std::vector<std::string>{"Stráße", "zwei", "drei"}));
}

TEST(TextFile, ReadErrorNamesTheFile) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "ordner.txt");
  // A missing file and a folder under the file's name must both throw, and the message must name
  // the file.
  for (const char* name : {"fehlt.txt", "ordner.txt"}) {
    try {
      ReadTextFile(dir / name);
      ADD_FAILURE() << "no exception for " << name;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

TEST(TextFile, WritesWindows1252WithCrLfAndReplacesAtomically) {
  test::TempDir dir;
  const auto file = dir / "listdir.dat";
  // The old content is longer than the new, so a leftover tail would show if the file were
  // overwritten in place instead of replaced.
  PutFileBytes(file, "alter Inhalt, der länger ist als der neue\r\n");
  WriteAnsiTextFile(file, "a\nb\r\nc\rStraße €");
  EXPECT_EQ(FileBytes(file),
            "a\r\nb\r\nc\r\nStra\xDF"
            "e \x80");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(TextFile, WritesANewFileOnlyWhereTheNameIsFree) {
  test::TempDir dir;
  const auto file = dir / "replaced.txt";
  EXPECT_TRUE(WriteNewAnsiTextFile(file, "a\nb\r\nStraße €"));
  EXPECT_EQ(FileBytes(file),
            "a\r\nb\r\nStra\xDF"
            "e \x80");
  // A taken name is left alone, also when it is a symlink, which is never followed.
  EXPECT_FALSE(WriteNewAnsiTextFile(file, "neu"));
  EXPECT_EQ(FileBytes(file).substr(0, 4), "a\r\nb");
  PutFileBytes(dir / "ziel.txt", "Ziel");
  std::filesystem::create_symlink(dir / "ziel.txt", dir / "link.txt");
  EXPECT_FALSE(WriteNewAnsiTextFile(dir / "link.txt", "neu"));
  EXPECT_EQ(FileBytes(dir / "ziel.txt"), "Ziel");
  // Three entries: the written file, the link's target and the link; the refused writes created
  // nothing.
  EXPECT_EQ(EntriesIn(dir.path()), 3);
  try {
    // A missing folder is an error, not a false return, and the message names the path.
    WriteNewAnsiTextFile(dir / "kein" / "ordner.txt", "x");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("kein/ordner.txt"), std::string::npos) << e.what();
  }
}

TEST(TextFile, WritingKeepsTheOwnerAndPermissionsOfTheReplacedFile) {
  test::TempDir dir;
  const auto file = dir / "secret.ini";
  // Each mode is set before a replacement, and the replacement must carry exactly those permission
  // bits.
  for (const mode_t mode : {0600, 0640, 0604, 0664}) {
    PutFileBytes(file, "x");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    WriteAnsiTextFile(file, "y");
    EXPECT_EQ(StatOf(file).st_mode & 07777, mode) << std::oct << mode;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another account";
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  WriteAnsiTextFile(file, "z");
  const struct stat st = StatOf(file);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A process that may not give the new file to the old file's owner must not leave the contents
// readable to more accounts: the file becomes its own and private.
TEST(TextFile, WritingAFileOfAnotherAccountNeverOpensIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
  test::TempDir dir;
  // The folder is opened to all accounts so that the child, once it is another account, can create
  // files in it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const auto file = dir / "fremd.ini";
  PutFileBytes(file, "alt");
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);  // root's file, readable by all
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Groups are dropped before the user id, because after setresuid the process can no longer
    // change its groups. The exit codes tell the cases apart: 2 if the switch failed, 1 if the
    // write threw, 0 on success, and the parent accepts only 0.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(2);
    try {
      WriteFileAtomically(file, "neu");
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const struct stat st = StatOf(file);
  EXPECT_EQ(st.st_uid, 65534u);
  // The file now belongs to the writing account and only that account may read it.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(FileBytes(file), "neu");
}

TEST(TextFile, NewFileGetsTheUmaskModeAndTheUmaskIsNeverChanged) {
  test::TempDir dir;
  // The counter is reset after setting the mask, so only calls made by the write are counted.
  const mode_t before = ::umask(027);
  umaskCalls = 0;
  WriteAnsiTextFile(dir / "neu.txt", "x");
  EXPECT_EQ(umaskCalls, 0);
  // Restoring the old mask returns the one in place, which proves it is still 027.
  EXPECT_EQ(::umask(before), 027u);
  // 0640 is what a requested mode of 0666 yields under the mask 027.
  EXPECT_EQ(StatOf(dir / "neu.txt").st_mode & 07777, 0640u);
}

TEST(TextFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  test::TempDir dir;
  const auto file = dir / "listdir.dat";
  PutFileBytes(file, "alt");
  // A file size limit makes the write itself fail (EFBIG instead of the signal).
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // A limit of 4096 bytes against a write of 10000 makes the write fail partway; SIGXFSZ is
  // ignored so the process gets an error instead of being killed.
  const struct rlimit small = {4096, limit.rlim_max};
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(WriteFileAtomically(file, std::string(10000, 'x')), std::runtime_error);
  // Limit and handler are restored before the checks so that a failed expectation cannot leave
  // them set for later tests.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(FileBytes(file), "alt");
  EXPECT_EQ(EntriesIn(dir.path()), 1);

  // The name is taken by a folder that is not empty: the rename fails.
  const auto folder = dir / "ordner";
  std::filesystem::create_directories(folder / "inhalt");
  // Renaming a file over a folder that is not empty fails, and that error must reach the caller as
  // an exception.
  EXPECT_THROW(WriteFileAtomically(folder, "x"), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "inhalt"));
  // Two entries: the old file and the folder.
  EXPECT_EQ(EntriesIn(dir.path()), 2);
}

TEST(TextFile, WriteErrorNamesTheFile) {
  test::TempDir dir;
  try {
    WriteAnsiTextFile(dir / "kein" / "ordner.txt", "x");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("ordner.txt"), std::string::npos) << e.what();
  }
}

TEST(TextFile, EncodesInTheEncodingOfAFile) {
  const std::string text = "Aß€\U0001F600\r\n";
  // For each encoding with a mark, the encoded bytes must be detected as that encoding and decode
  // back to the original text; Windows-1252 has no mark and turns the character outside the code
  // page into '?'.
  for (const auto enc : {TextEncoding::Utf8Bom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
    const std::string bytes = EncodeText(text, enc);
    EXPECT_EQ(DetectTextEncoding(bytes), enc);
    EXPECT_EQ(DecodeTextBytes(bytes), text);
  }
  EXPECT_EQ(EncodeText(text, TextEncoding::Ansi), "A\xDF\x80?\r\n");
}

TEST(TextFile, XmlIsDecodedByMarkThenDeclarationThenUtf8) {
  // The order is: mark, then declared encoding, then valid UTF-8, else Windows-1252; a mark is
  // stripped while the declaration stays in the text, and an unknown declared name falls back to
  // UTF-8.
  const std::vector<DecodeCase> cases = {
      {"UTF-8 without mark or declaration", "<a>M\xC3\xBCller</a>", "<a>Müller</a>"},
      {"declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>M\xFCller</a>",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Müller</a>"},
      {"declared windows-1252, single quotes",
       "<?xml version='1.0' encoding = 'windows-1252'?><a>\x80</a>",
       "<?xml version='1.0' encoding = 'windows-1252'?><a>€</a>"},
      {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xC3\xA4</a>",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>ä</a>"},
      {"mark wins over the declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA4</a>",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>ä</a>"},
      {"UTF-16 LE without mark", std::string("<\0?\0x\0\xE4\0", 8), "<?xä"},
      {"unknown encoding: UTF-8", "<?xml encoding=\"x-gibt-es-nicht\"?>\xC3\xB6",
       "<?xml encoding=\"x-gibt-es-nicht\"?>ö"},
      {"not UTF-8 and nothing declared: Windows-1252", "<a>M\xFCller</a>", "<a>Müller</a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeXmlBytes(c.bytes), c.text);
  }
}

TEST(TextFile, NewFilesNeverReplaceOneAnother) {
  test::TempDir dir;
  // The first write takes the name as given; later ones append _1, _2 and so on, skipping names
  // taken by other files: with a.xml and a_2.xml present, x lands in a_1.xml and y skips a_2.xml
  // to land in a_3.xml.
  EXPECT_EQ(WriteNewFile(dir.path(), "alarmmail_16_12_2024_08_37_05", ".txt", "erste"),
            dir / "alarmmail_16_12_2024_08_37_05.txt");
  EXPECT_EQ(WriteNewFile(dir.path(), "alarmmail_16_12_2024_08_37_05", ".txt", "zweite"),
            dir / "alarmmail_16_12_2024_08_37_05_1.txt");
  PutFileBytes(dir / "a_2.xml", "fremd");
  PutFileBytes(dir / "a.xml", "fremd");
  WriteNewFile(dir.path(), "a", ".xml", "x");
  EXPECT_EQ(WriteNewFile(dir.path(), "a", ".xml", "y"), dir / "a_3.xml");
  EXPECT_EQ(FileBytes(dir / "alarmmail_16_12_2024_08_37_05.txt"), "erste");
  EXPECT_EQ(FileBytes(dir / "alarmmail_16_12_2024_08_37_05_1.txt"), "zweite");
  EXPECT_EQ(FileBytes(dir / "a.xml"), "fremd");
  EXPECT_EQ(FileBytes(dir / "a_1.xml"), "x");
  EXPECT_EQ(FileBytes(dir / "a_2.xml"), "fremd");
  EXPECT_EQ(FileBytes(dir / "a_3.xml"), "y");
  // Six entries: the two alarm mails, the two foreign files and x and y.
  EXPECT_EQ(EntriesIn(dir.path()), 6);  // no temporary file is left
  EXPECT_THROW(WriteNewFile(dir / "fehlt", "a", ".txt", "x"), std::runtime_error);
}

}  // namespace
}  // namespace hw
