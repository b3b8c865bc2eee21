/*
 * Tests the message catalogue in three layers: the formatter by itself, the lookup rules on small
 * catalogues written to a scratch directory, and the shipped data/brindlex.msg against a table of
 * what its callers expect. Lookup tests point a Run's home_dir at the file, call load_catalogue
 * and then ask message_text for handles; until a load has succeeded every handle gives an empty
 * text. What was loaded belongs to the Run, so each test makes its own and nothing carries over to
 * the next. The table ties a handle to its directives and to the way its text is used, so a
 * rewording that no longer fits fails here.
 */
#include "robot/core/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "robot/core/run.h"
#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

// A run whose home directory is a scratch directory holding `msg` as brindlex.msg.
struct CatalogueRun {
  // Held as a member so that the directory object lives as long as the run whose home_dir points
  // into it.
  TempDir dir;
  ::Run run;
  // Only writes the file and sets home_dir; each test calls load_catalogue itself and asserts its
  // result before looking anything up. Line ends are up to the caller, which is why the tests pass
  // their texts through crlf() or spell out CR LF.
  explicit CatalogueRun(const std::string& msg) {
    write_file(dir / "brindlex.msg", msg);
    run.settings.home_dir = dos_from_host(dir.path) + "\\";
  }
  // Looks up without arguments, so the result is the stored text with its directives untouched.
  std::string show(const std::string& handle) {
    return message_text(run, handle);
  }
};

// Spells out the fallback text by hand, independently of message_text. It does not fit a handle
// holding a '%', which is not shown unchanged; UnknownTextFormatsToItself covers that case.
std::string unknown(const std::string& handle) {
  return "<unknown message with handle " + handle + ">";
}

// ---------------------------------------------------------------------------------------------
// format_checked

struct FormatCase {
  const char* format;
  // The braces build the arguments through FormatArg's implicit constructors. A char such as 'A'
  // is promoted to int, so it counts as an integer, which is the kind %c takes.
  std::vector<FormatArg> args;
  const char* expected;
};

// Some rows pin less obvious rules. "%5.2s" first cuts "abcdef" to "ab", then pads it to five; a
// width alone never cuts, as the "%-16s" row shows. In "%05d" the sign counts towards the width,
// so -42 gives "-0042". "%lX" of -1 gives eight F digits, 32 bits, although the argument is held
// as a long long. "%#o" stays as written because o is not among the conversions.
TEST(FormatChecked, WellFormedDirectives) {
  const std::vector<FormatCase> cases = {
      {"plain text", {}, "plain text"},
      {"%s and %s", {"one", "two"}, "one and two"},
      {"%d/%i", {5020, -7}, "5020/-7"},
      {"%ld %li %lu", {100000L, -3L, 4000000000UL}, "100000 -3 4000000000"},
      {"%u", {42u}, "42"},
      {"%x %X %lx", {255, 255, 0xCA6598D0UL}, "ff FF ca6598d0"},
      {"%lX", {0xCA6598D0UL}, "CA6598D0"},
      {"%lX", {0UL}, "0"},
      {"%lX", {-1}, "FFFFFFFF"},  // a CRC kept in a signed number
      {"%5.2s|", {"abcdef"}, "   ab|"},
      {"%-12s|", {"FOO.ZIP"}, "FOO.ZIP     |"},
      {"%-16s|", {"NAME.LONGER.THAN.16"}, "NAME.LONGER.THAN.16|"},
      {"%.3s", {"ab"}, "ab"},
      {"%8s V%-4s!", {"Brindlex", "1.1"}, "Brindlex V1.1 !"},
      {"%2d:%02d:%02d", {9, 5, 7}, " 9:05:07"},
      {"%+d % d %05d %-5d|", {3, 3, -42, 7}, "+3  3 -0042 7    |"},
      {"%#x %#o", {255, 8}, "0xff %#o"},
      {"%c%c%3c", {'A', 66, 'C'}, "AB  C"},
      {"100%% done, %%s", {"unused"}, "100% done, %s"},
      {"%.5d", {42}, "00042"},
      {"%s", {std::string("a\nb")}, "a\nb"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the printed format
  // tells which row it was.
  for (const FormatCase& c : cases)
    EXPECT_EQ(format_checked(c.format, c.args), c.expected) << "format: " << c.format;
}

// Each directive takes the next argument. A missing or ill-fitting one leaves the directive as
// written; the ill-fitting argument is still used up, so later directives keep their places.
TEST(FormatChecked, BrokenTextsAreWrittenAsTheyStand) {
  // A known conversion uses up its argument even when the directive is refused: "%999999999d|%s"
  // with 1 and "next" keeps the first directive as written, yet "next" still lands in "%s". An
  // unsupported form uses up nothing, so in "%*d %d" the 3 goes to the second directive.
  const std::vector<FormatCase> cases = {
      {"%d files", {"text"}, "%d files"},
      {"%s in %s", {7, "AREA"}, "%s in AREA"},
      {"%d then %d", {"x", 2}, "%d then 2"},
      {"%s %s %s", {"a", "b"}, "a b %s"},
      {"%s", {}, "%s"},
      {"%c", {"x"}, "%c"},
      {"%lX", {"CRC"}, "%lX"},
      {"%-12s|", {12}, "%-12s|"},
      {"100%", {}, "100%"},
      {"%", {1}, "%"},
      {"%-", {"a"}, "%-"},
      {"%5.", {"a"}, "%5."},
      {"ab%l", {1}, "ab%l"},
      {"%*d %d", {3}, "%*d 3"},  // '*' is not supported and takes nothing
      {"%.*s|%s", {"a"}, "%.*s|a"},
      {"%f %s", {"x"}, "%f x"},       // unknown conversions take nothing
      {"%n%s", {"x"}, "%nx"},
      {"%p", {1}, "%p"},
      {"%q%d", {5}, "%q5"},
      {"%999999999d|%s", {1, "next"}, "%999999999d|next"},
      {"%.99999999s|", {"abc"}, "%.99999999s|"},
      {"%d%d%d", {1}, "1%d%d"},
      {"%5%", {}, "%5%"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(format_checked(c.format, c.args), c.expected) << "format: " << c.format;
}

TEST(FormatChecked, SurplusArgumentsAreIgnored) {
  EXPECT_EQ(format_checked("no directive", {"a", 1, 2}), "no directive");
  EXPECT_EQ(format_checked("%s", {"a", "b"}), "a");
}

// ---------------------------------------------------------------------------------------------
// Lookup rules

TEST(Catalogue, MissingFileFailsAndShowsNothing) {
  TempDir dir;
  ::Run run;
  run.settings.home_dir = dos_from_host(dir.path) + "\\";
  EXPECT_FALSE(load_catalogue(run, "brindlex.msg"));
  // Without a loaded catalogue the text is empty, not the unknown-handle text, so the two cases
  // can be told apart.
  EXPECT_EQ(message_text(run, "CTL"), "");
  // A directory where the file is expected cannot be read either.
  make_dirs(dir / "brindlex.msg");
  EXPECT_FALSE(load_catalogue(run, "brindlex.msg"));
}

TEST(Catalogue, EntryOnTheFirstLineIsNeverFound) {
  // The search wants a line end before the handle, which the first line cannot have. This is why
  // the other catalogues in these tests open with a title line.
  CatalogueRun c(crlf("ONE \"first line\"\nTWO \"second line\"\n"));
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  EXPECT_EQ(c.show("ONE"), unknown("ONE"));
  EXPECT_EQ(c.show("TWO"), "second line");
}

TEST(Catalogue, HandlesAreComparedExactly) {
  // CRC? and CRC!! stand before CRC on purpose: a search by prefix alone would answer CRC with
  // "question". The handle must be followed directly by a blank and a quote, and of two equal
  // handles the first wins.
  CatalogueRun c(crlf("title\nCRC? \"question\"\nCRC!! \"alarm\"\nCRC \"plain\"\n"
                      "DUP \"first\"\nDUP \"second\"\n"));
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  EXPECT_EQ(c.show("CRC?"), "question");
  EXPECT_EQ(c.show("CRC!!"), "alarm");
  EXPECT_EQ(c.show("CRC"), "plain");
  EXPECT_EQ(c.show("crc?"), unknown("crc?"));
  EXPECT_EQ(c.show("CR"), unknown("CR"));
  EXPECT_EQ(c.show("DUP"), "first");
  EXPECT_EQ(c.show(""), unknown(""));
}

TEST(Catalogue, TextShapes) {
  // A text ends at the first quote that has a line end right after it. In QUOTED the inner quotes
  // are followed by other characters, so only the last one closes. In ENDLF the closing quote
  // stands on its own line, so the line end before it belongs to the text.
  CatalogueRun c(crlf("title\n"
                      "MULTI \"line one\nline two\nline three\"\n"
                      "QUOTED \"say \"hi\" to \"him\"\n"
                      "ENDLF \"ends in a line end\n\"\n"
                      "EMPTY \"\"\n"
                      "TWOBLANKS  \"not an entry\"\n"
                      "; INSIDE \"comment\"\n"
                      "HOLDER \"text\nINSIDE \"found inside another text\"\n"));
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  EXPECT_EQ(c.show("MULTI"), "line one\nline two\nline three");
  EXPECT_EQ(c.show("QUOTED"), "say \"hi\" to \"him");
  EXPECT_EQ(c.show("ENDLF"), "ends in a line end\n");
  // An empty entry is found and gives an empty text, unlike a missing handle.
  EXPECT_EQ(c.show("EMPTY"), "");
  EXPECT_EQ(c.show("TWOBLANKS"), unknown("TWOBLANKS"));
  // A plain text search: the first place where line end, handle, blank and quote meet wins.
  EXPECT_EQ(c.show("INSIDE"), "found inside another text");
  // HOLDER has no closing quote of its own, so its text runs on to the one that ends the INSIDE
  // entry.
  EXPECT_EQ(c.show("HOLDER"), "text\nINSIDE \"found inside another text");
}

TEST(Catalogue, OnlyTheFirstCapacityCharactersCount) {
  // CR LF counts as one character; the early entry lies within, the late one beyond the bound.
  const std::size_t bound = catalogue_capacity;
  // Built with bare line ends, so that sizes and positions in this string match the characters as
  // they are read; crlf() adds the CRs only when the file is written.
  std::string text = "title\nEARLY \"found\"\n";
  std::string filler = "; filler line of comment text\n";
  while (text.size() + filler.size() < bound - 40) text += filler;
  // The 30-character filler lines stop 41 to 70 characters short of the bound. These 29 characters
  // therefore lie wholly before it, while the closing quote comes at least 100 characters after
  // it.
  text += "STRADDLE \"runs over the bound";
  while (text.size() < bound + 100) text += " more";
  text += "\"\n";
  while (text.size() < bound + 1000) text += filler;
  text += "LATE \"beyond the bound\"\n";
  CatalogueRun c(crlf(text));
  ASSERT_GT(crlf(text).size(), bound + 1000);
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  // The size is exact although the file holds a CR before each line end, which shows that the
  // bound counts characters as read and not bytes.
  EXPECT_EQ(c.run.catalogue.catalogue_text.size(), bound);
  EXPECT_EQ(c.show("EARLY"), "found");
  EXPECT_EQ(c.show("LATE"), unknown("LATE"));
  // A text cut by the bound runs to the end of what was read.
  std::string straddle = c.show("STRADDLE");
  EXPECT_EQ(straddle.rfind("runs over the bound", 0), 0u);
  // Where the text starts plus the length shown must give the bound exactly: nothing is lost
  // before the cut and nothing is read after it.
  EXPECT_EQ(text.find("STRADDLE \"") + std::string("STRADDLE \"").size() + straddle.size(), bound);
}

TEST(Catalogue, LongTextIsCutTo1023) {
  std::string body;
  // The running alphabet makes a shifted or repeated piece visible, which a body of one letter
  // would hide.
  for (int i = 0; body.size() < 1500; ++i) body += static_cast<char>('a' + i % 26);
  CatalogueRun c(crlf("title\nLONG \"" + body + "\"\nNEXT \"n\"\n"));
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  EXPECT_EQ(c.show("LONG"), body.substr(0, 1023));
  // The cut applies to the copy handed out, not to the search, so an entry after an overlong one
  // is still found.
  EXPECT_EQ(c.show("NEXT"), "n");
}

TEST(Catalogue, ClosingQuoteJustBeyond1023IsNotSeen) {
  // The quote is the 1,023rd character and its line end the 1,024th: not within the copy.
  std::string body(1022, 'x');
  CatalogueRun c(crlf("title\nEDGE \"" + body + "\"\n"));
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  // The result is the full 1,023 characters: 1,022 of the body and the quote, which is kept
  // because it was not recognised as the closing one.
  EXPECT_EQ(c.show("EDGE"), body + "\"");
}

TEST(Catalogue, LastEntryWithoutLineEndKeepsItsQuote) {
  CatalogueRun c(crlf("title\nFIRST \"one\"\nLAST \"runs to the end\""));
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  EXPECT_EQ(c.show("FIRST"), "one");
  // A quote closes a text only with a line end after it. Here the file ends first, so the text
  // runs to the end of what was read, quote included.
  EXPECT_EQ(c.show("LAST"), "runs to the end\"");
}

TEST(Catalogue, CtrlZEndsTheFile) {
  CatalogueRun c("title\r\nBEFORE \"b\"\r\n\x1A\r\nAFTER \"a\"\r\n");
  // The mark cuts the file short but is no error: the load succeeds and the entries before it stay
  // usable.
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  EXPECT_EQ(c.show("BEFORE"), "b");
  EXPECT_EQ(c.show("AFTER"), unknown("AFTER"));
}

TEST(Catalogue, LongHandleIsSearchedByItsFirst40Characters) {
  std::string handle40(40, 'H');
  CatalogueRun c(crlf("title\n" + handle40 + " \"forty\"\n"));
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  EXPECT_EQ(c.show(handle40), "forty");
  // Handles that share their first 40 characters cannot be told apart; the longer one gets the
  // shorter one's text.
  EXPECT_EQ(c.show(handle40 + "XYZ"), "forty");
}

TEST(Catalogue, UnknownTextFormatsToItself) {
  CatalogueRun c(crlf("title\nA \"a\"\n"));
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  // The arguments are dropped: the unknown-handle text is returned as it is, not passed on as a
  // format.
  EXPECT_EQ(message_text(c.run, "MISSING", {"x", 1}), unknown("MISSING"));
  // A '%' in the handle must not turn the text into a format.
  std::string shown = message_text(c.run, "BAD%sHANDLE", {"filled"});
  // Arguments must make no difference, and the two checks below want neither the argument nor any
  // '%' in the result. What stands in place of the '%' is left open.
  EXPECT_EQ(shown, message_text(c.run, "BAD%sHANDLE"));
  EXPECT_EQ(shown.find("filled"), std::string::npos);
  EXPECT_EQ(shown.find('%'), std::string::npos);
}

TEST(Catalogue, MessageTextFormatsTheHandlesText) {
  CatalogueRun c(crlf("title\nERRREAD \"Cannot read '%s' !\"\nCOUNT \"%d of %d\"\n"));
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  EXPECT_EQ(message_text(c.run, "ERRREAD", {"PASS.LST"}), "Cannot read 'PASS.LST' !");
  // The same entry without arguments keeps its "%s", so a caller that forgets them shows the raw
  // directive.
  EXPECT_EQ(message_text(c.run, "ERRREAD"), "Cannot read '%s' !");
  EXPECT_EQ(message_text(c.run, "COUNT", {3, 5}), "3 of 5");
}

// Texts printed or logged without arguments are not formats: "%%" and "%s" stay as written.
TEST(Catalogue, MessageTextWithoutArgumentsIsTheTextAsItStands) {
  CatalogueRun c(crlf("title\nPLAIN \"100%% sure, %s stays\"\n"));
  ASSERT_TRUE(load_catalogue(c.run, "brindlex.msg"));
  EXPECT_EQ(message_text(c.run, "PLAIN"), "100%% sure, %s stays");
  // One argument is enough to make the text a format: "%%" then shrinks to "%" and "%s" is filled.
  EXPECT_EQ(message_text(c.run, "PLAIN", {"x"}), "100% sure, x stays");
}

// ---------------------------------------------------------------------------------------------
// The shipped catalogue

enum class Use {
  logged,   // goes to log_line, which adds the line end
  printed,  // printed on the console as it stands (prompts and notices)
  line,     // printed by a caller that adds the line end
  reply,    // part of a netmail reply or note: brings its own line ends
  field,    // copied into a short field (39 characters)
  subject,  // a message subject
};

// What the callers expect of one catalogue entry, compared with the shipped text in
// EveryHandleTakesItsArguments.
struct Shipped {
  const char* handle;
  // The letters follow the order of the directives in the text, so "dsds" is integer, text,
  // integer, text. An empty string also demands that the text holds no '%' whatever, not even
  // "%%".
  const char* kinds;  // one letter per directive: s a text, d an integer
  Use use;
};

// The check runs from this table to the file only: an entry in the file without a row here goes
// unnoticed. A new row also needs the count in ListsEveryHandleOnce raised.
const std::vector<Shipped> shipped = {
    // Start-up, verbs, configuration and its write-back
    {"WARNING", "", Use::field},
    {"HELP", "ssss", Use::printed},
    {"HELPHATCH", "", Use::printed},
    {"CTL", "", Use::line},
    {"ERRCTL", "", Use::logged},
    {"ERRCTLLONG", "s", Use::logged},
    {"ERRCTLSETUP", "s", Use::logged},
    {"ERRCTLAREAS", "s", Use::logged},
    {"ERRKEYWORD", "", Use::logged},
    {"ERRADR", "", Use::logged},
    {"READING", "s", Use::printed},
    {"ERRREAD", "s", Use::logged},
    {"ERRPWDLONG", "", Use::logged},
    {"ERRDIRLONG", "", Use::logged},
    {"EVENT", "", Use::logged},
    {"MGR", "", Use::logged},
    {"FIX", "", Use::logged},
    {"HATCH", "", Use::logged},
    {"MEMERR", "", Use::logged},
    {"NEWAREA", "", Use::field},
    {"WRITINGCTL", "", Use::line},
    {"CTLWROK", "", Use::logged},
    {"CTLWRERR", "", Use::logged},
    // Tossing and area creation (report pieces are logged as one line)
    {"INBOUND", "", Use::line},
    {"NOTALLOWED", "ss", Use::logged},
    {"CRC?", "ss", Use::logged},
    {"CRC!!", "ss", Use::logged},
    {"RCVD", "sssss", Use::logged},
    {"EXEC", "sss", Use::logged},
    {"CANNOT", "ss", Use::logged},
    {"REPLACES>1", "ss", Use::logged},
    {"SAVING", "", Use::logged},
    {"NOTUPLINK", "sss", Use::logged},
    {"NOTFOUND", "sss", Use::logged},
    {"BADAKA", "ss", Use::logged},
    {"BADAREA", "ss", Use::logged},
    {"CREATING", "", Use::logged},
    {"AUTOAREA", "", Use::field},
    {"A_UZEL", "", Use::logged},
    {"NENI..", "", Use::logged},
    {"BADTIC", "", Use::logged},
    {"ERRTIC", "s", Use::logged},
    // Forwarding, descriptions, transit
    {"MAILTEXT", "ssss", Use::reply},
    {"DSTR", "sss", Use::logged},
    {"ADDINGDESC", "s", Use::logged},
    {"TRANSIT", "", Use::line},
    {"DELETING", "s", Use::logged},
    // Netmail robot
    {"NETMAIL", "", Use::line},
    {"REQUEST", "sssss", Use::logged},
    {"QUERY", "sss", Use::reply},
    {"CONNECTED", "dd", Use::reply},
    {"LIST", "sss", Use::reply},
    {"ACCESS", "d", Use::reply},
    {"FRIEND", "", Use::reply},
    {"GUEST", "d", Use::reply},
    {"UPLINK", "s", Use::reply},
    {"ACTIVE", "d", Use::reply},
    {"PASSIVE", "d", Use::reply},
    {"MAIL+ALL", "d", Use::reply},
    {"MAIL-ALL", "", Use::reply},
    {"ALL", "dd", Use::reply},
    {"NONE", "", Use::reply},
    {"MAIL+", "s", Use::reply},
    {"MAIL-", "s", Use::reply},
    {"RDWR", "s", Use::reply},
    {"RDONLY", "s", Use::reply},
    {"NOTCON", "", Use::reply},
    {"DISCON", "s", Use::reply},
    {"PASS1", "s", Use::reply},
    {"RESENT", "ss", Use::reply},
    {"RESNONE", "s", Use::reply},
    {"RESTWO", "sss", Use::reply},
    {"RESNOTCON", "s", Use::reply},
    {"RESBADNAME", "s", Use::reply},
    {"RESUSAGE", "ss", Use::reply},
    {"RESMORE", "dd", Use::reply},
    {"RESCANNED", "sd", Use::reply},
    {"RESCANMORE", "dsds", Use::reply},
    {"RESCANUSAGE", "ss", Use::reply},
    {"RESRUNCAP", "dd", Use::reply},
    {"ERRNETMAIL", "s", Use::logged},
    {"JINEJFIX", "ddd", Use::logged},
    {"ILLEGALPWD", "ss", Use::reply},
    {"SORRYNOTKNOWN", "sss", Use::reply},
    {"SECVIOLATION", "ss", Use::subject},
    {"NOTIFYSYSOP", "ss", Use::subject},
    // Hatch
    {"NAME", "", Use::printed},
    {"FNOTFOUND", "s", Use::printed},
    {"AREA", "", Use::printed},
    {"ANOTFOUND", "s", Use::printed},
    {"APATH", "s", Use::printed},
    {"ADESC", "s", Use::printed},
    {"DESC", "", Use::printed},
    {"RPLC", "", Use::printed},
    {"CRC", "", Use::line},
    {"EXDIZ?", "", Use::printed},
    {"FIXNOW?", "", Use::printed},
    {"NONODES", "s", Use::printed},
    {"HATCHTIC", "ss", Use::logged},
    {"MATCH>1!", "ss", Use::logged},
    {"DELETE?", "s", Use::printed},
    {"MOVEDEST?", "ss", Use::printed},
    {"COPYDEST?", "ss", Use::printed},
    {"NOTDEST!", "", Use::line},
    {"HATCHING", "ss", Use::logged},
    {"FILESBBS?", "ss", Use::printed},
    {"HELPLEDGER", "", Use::printed},
    // File lists and status
    {"HELPLISTS", "", Use::printed},
    {"LISTS", "", Use::logged},
};

// The kinds of the directives of a text: 's' for %s, 'd' for %d or %i, '?' for anything else.
std::string directive_kinds(const std::string& text) {
  // Worked example: "%s has %5d (100%%) %x" gives "sd?". The "%%" adds nothing and the x is
  // reported as '?', which matches no row of the table.
  std::string kinds;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // Steps over flags, width and precision, but not over length letters: "%ld" stops at the l and
    // counts as '?'.
    while (j < text.size() && std::string("-+ #0123456789.").find(text[j]) != std::string::npos)
      ++j;
    // A '%' that ends the text has no conversion letter; the 0 makes it a '?' instead of reading
    // past the end.
    char c = j < text.size() ? text[j] : 0;
    kinds += c == 's' ? 's' : (c == 'd' || c == 'i') ? 'd' : '?';
    // Goes on after the conversion character, so the second '%' of "%5%" is not taken for the
    // start of another directive.
    i = j;
  }
  return kinds;
}

std::string shipped_path() { return std::string(SOURCE_DIR) + "/data/brindlex.msg"; }

TEST(ShippedCatalogue, ListsEveryHandleOnce) {
  std::set<std::string> handles;
  // The set drops duplicates, so equal sizes below mean that no handle is listed twice.
  for (const Shipped& s : shipped) handles.insert(s.handle);
  EXPECT_EQ(shipped.size(), 109u);
  EXPECT_EQ(handles.size(), shipped.size());
}

TEST(ShippedCatalogue, IsADosTextWithinTheSearchedBound) {
  // Reads the raw bytes instead of loading the catalogue, since the CRs checked here are gone from
  // the loaded text.
  std::string bytes = read_file(shipped_path());
  ASSERT_FALSE(bytes.empty());
  std::size_t characters = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare line end at byte " << i;
    } else if (bytes[i] == '\r') {
      EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at byte " << i;
      continue;  // a CR LF pair is one character when read
    }
    // A Ctrl-Z would end the file when it is read and hide every entry after it.
    EXPECT_NE(bytes[i], '\x1A');
    ++characters;
  }
  // Well within the bound, so that a sysop's rewording has room too.
  EXPECT_LE(characters, catalogue_capacity / 2);
  // The last entry needs the line end after its quote; without it the quote would become part of
  // the text.
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST(ShippedCatalogue, EveryHandleTakesItsArguments) {
  ::Run run;
  run.settings.home_dir = dos_from_host(std::string(SOURCE_DIR) + "/data") + "\\";
  ASSERT_TRUE(load_catalogue(run, "brindlex.msg"));
  for (const Shipped& s : shipped) {
    SCOPED_TRACE(s.handle);
    // Fetched without arguments, so the directives are still there to be counted.
    const std::string text = message_text(run, s.handle);
    // ASSERT ends the test at the first missing handle, as the checks that follow would only judge
    // the unknown-handle text.
    ASSERT_NE(text, unknown(s.handle));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(directive_kinds(text), s.kinds);
    // Texts used without arguments may be printed or logged unchanged: no '%' at all.
    if (std::string(s.kinds).empty()) {
      EXPECT_EQ(text.find('%'), std::string::npos);
    }
    // Each CR LF must have become a single line end on loading.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    bool ends_in_line_end = text.back() == '\n';
    switch (s.use) {
      case Use::logged:
      case Use::line:
        EXPECT_FALSE(ends_in_line_end);
        break;
      case Use::reply:
        EXPECT_TRUE(ends_in_line_end);
        break;
      case Use::field:
        // The same 39 characters as the short field the text is copied into; a longer one would
        // not fit whole.
        EXPECT_LE(text.size(), 39u);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        break;
      case Use::subject:
        EXPECT_EQ(text.find('\n'), std::string::npos);
        // Measured with the "%s" directives still in place, so the length of the arguments comes
        // on top of these 50.
        EXPECT_LE(text.size(), 50u);
        break;
      case Use::printed:
        // Prompts and notices may end with or without a line end, so there is nothing to check.
        break;
    }
  }
}

TEST(ShippedCatalogue, HelpNamesTheProgramFourTimes) {
  ::Run run;
  run.settings.home_dir = dos_from_host(std::string(SOURCE_DIR) + "/data") + "\\";
  ASSERT_TRUE(load_catalogue(run, "brindlex.msg"));
  // Passes one marker for all four arguments, so that counting it shows how many of them arrived
  // in the text.
  std::string help = message_text(run, "HELP", {"Prog", "Prog", "Prog", "Prog"});
  std::size_t count = 0;
  for (std::size_t at = help.find("Prog"); at != std::string::npos; at = help.find("Prog", at + 1))
    ++count;
  EXPECT_EQ(count, 4u);
  // A directive left without an argument would be written as it stands, so the absence of '%'
  // shows that four arguments are enough.
  EXPECT_EQ(help.find('%'), std::string::npos);
}

}  // namespace
