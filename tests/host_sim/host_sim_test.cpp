// The simulated host must reject what a real host could not take, and keep an exact ledger.
// Each "plug-in" here is an entry function in the test that hands the host raw word records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_sim.h"

using hostabi::Word;
using hostsim::Host;
using hostsim::Settings;
using hostsim::StringRef;

namespace {

// Set by EntryPoint during attach and used by Service, so a test must attach a host before it asks
// for a service, even when it registers nothing.
HostResolver gResolver = nullptr;

template <class F>
F Service(const char* name) {
  // The cast is unchecked: F must be the service's exact signature. A name the host does not give
  // yields null, and calling that would crash.
  return reinterpret_cast<F>(gResolver(name));
}

Word T(const char* text) {
  // The word holds the address, not a copy, so the text must last as long as the record is in use.
  // String literals do.
  return reinterpret_cast<Word>(text);
}
template <class F>
Word Fn(F* f) {
  return reinterpret_cast<Word>(f);
}

// The records of the current case, and how it registers them.
std::function<void()> gRegister;
// The resolver is stored first because gRegister reaches the host through Service. gRegister must
// be set before attach, since calling an empty std::function throws; tests with nothing to
// register set an empty lambda.
void EntryPoint(HostResolver resolver) {
  gResolver = resolver;
  gRegister();
}

void Register(const char* service, Word* record) {
  Service<void (*)(Word*)>(service)(record);
}

int32_t Twice(int32_t x) {
  return 2 * x;
}
int32_t BadBoolean(int32_t) {
  // Neither 0 nor 1, so the host has something to object to when this is declared as returning a
  // Boolean.
  return 2;
}
// The result must carry a reference of its own. Without the lock, the caller would give back one
// reference twice, once for the argument and once for the result.
REALstring Echo(REALstring s) {
  Service<void (*)(REALstring)>("REALLockString")(s);
  return s;
}
REALstring Leaky(REALstring) {
  auto build = Service<REALstring (*)(const void*, int32_t)>("REALBuildString");
  build("kept", 4);  // never given back
  return build("result", 6);
}
// The two Pick functions have the same C++ type and differ only in their declarations, so the
// values 1 and 0 show which overload the host chose.
int32_t PickInteger(int32_t) {
  return 1;
}
int32_t PickBoolean(int32_t) {
  return 0;
}

// The default version lies above both layout thresholds, 5.9 and 2006.04, so only the cases about
// older hosts name another.
struct RecordCase {
  const char* name;
  std::function<void()> registerRecords;
  const char* problem;  // substring of the first problem; "" when the records are sound
  double version = 2010.0;
};

// Scratch rows: 0 for the class, control or module, 1 for methods, 2 for properties or a second
// class. They are static because the host gets their addresses and writes into them, as it does
// with word 4 of a class.
Word gWords[4][64];

// Needed before each case: the builders set only some words, so a count left by one case would
// spoil the next.
void Reset() {
  std::memset(gWords, 0, sizeof gWords);
}

// Every call returns row 0, so a second call rewrites the first record. A test that needs two
// classes at once must build the other in another row.
Word* ClassRecord(const char* name, Word instanceSize) {
  Word* c = gWords[0];
  c[0] = 9;
  c[1] = T(name);
  c[3] = instanceSize;
  return c;
}

// Fills one entry: function in word 0, declaration in word 2, with the setter in word 1 left as it
// was. Twice serves as the default even where it does not fit the declaration, since these records
// are registered but not called.
Word* MethodTable(const char* declaration, Word function = Fn(&Twice)) {
  Word* m = gWords[1];
  m[0] = function;
  m[2] = T(declaration);
  return m;
}

}  // namespace

TEST(HostRecords, RejectsWhatARealHostCouldNotTake) {
  // Each faulty record breaks one rule and is otherwise sound, so the first problem reported can
  // be tied to that rule.
  const RecordCase cases[] = {
      {"sound class", [] { Register("PluginRegisterClass", ClassRecord("Thing", 8)); }, ""},
      {"wrong version word",
       [] {
         Word* c = ClassRecord("Thing", 8);
         c[0] = 8;
         Register("PluginRegisterClass", c);
       },
       "version word is 8, not 9"},
      {"count without a table",
       [] {
         Word* c = ClassRecord("Thing", 8);
         // Word 9, the method table, stays zero from Reset.
         c[10] = 2;
         Register("PluginRegisterClass", c);
       },
       "method count 2 with no table"},
      {"unparsable declaration",
       [] {
         Word* c = ClassRecord("Thing", 8);
         c[9] = reinterpret_cast<Word>(MethodTable("Go(x as )"));
         c[10] = 1;
         Register("PluginRegisterClass", c);
       },
       "cannot parse \"Go(x as )\""},
      {"unknown type name",
       [] {
         Word* c = ClassRecord("Thing", 8);
         // This text parses, unlike the one before, but names a type that the host does not know
         // and no class has registered.
         c[9] = reinterpret_cast<Word>(MethodTable("Go(x as Widget)"));
         c[10] = 1;
         Register("PluginRegisterClass", c);
       },
       "unknown type Widget"},
      {"standard accessor outside the instance data",
       [] {
         Word* c = ClassRecord("Thing", 8);
         Word* p = gWords[2];
         p[1] = T("Size");
         p[2] = T("Integer");
         // kFieldAccessor in place of a function makes the property a plain field, and word 6 is
         // then its offset in the instance data.
         p[4] = hostabi::kFieldAccessor;
         p[5] = hostabi::kFieldAccessor;
         p[6] = 6;  // 6 + 4 > 8
         c[7] = reinterpret_cast<Word>(p);
         c[8] = 1;
         Register("PluginRegisterClass", c);
       },
       "Size: field at offset 6 lies outside the instance data of 8 bytes"},
      {"enumeration count without a table",
       [] {
         Word* c = ClassRecord("Thing", 8);
         Word* p = gWords[2];
         p[1] = T("Mode");
         p[2] = T("Integer");
         p[4] = hostabi::kFieldAccessor;
         // Word 8 is the enumeration count, and its table is left zero. The field itself is sound:
         // offset 0 with 4 bytes fits in 8.
         p[8] = 3;
         c[7] = reinterpret_cast<Word>(p);
         c[8] = 1;
         Register("PluginRegisterClass", c);
       },
       "enumeration count 3 with no table"},
      {"class methods on a host below 2006.04",
       [] {
         Word* c = ClassRecord("Thing", 8);
         c[23] = reinterpret_cast<Word>(MethodTable("Make() as Integer"));
         c[24] = 1;
         Register("PluginRegisterClass", c);
       },
       "class methods on a host below 2006.04", 2006.0},
      {"four-word methods on a host below 5.9",
       [] {
         Word* c = ClassRecord("Thing", 8);
         // Two entries four words apart, given to a host that reads three words each. It takes
         // words 3 to 5 as the second method and finds 0 where the declaration should be, because
         // the text lies in word 6.
         Word* m = gWords[1];
         m[0] = Fn(&Twice);
         m[2] = T("A(x as Integer) as Integer");
         m[3] = 0;
         m[4] = Fn(&Twice);
         m[6] = T("B(x as Integer) as Integer");
         c[9] = reinterpret_cast<Word>(m);
         c[10] = 2;
         Register("PluginRegisterClass", c);
       },
       "method 2: no declaration", 5.5},
      {"registered twice",
       [] {
         Register("PluginRegisterClass", ClassRecord("Thing", 8));
         // ClassRecord returns the same row again, so the host sees one name twice.
         Register("PluginRegisterClass", ClassRecord("Thing", 8));
       },
       "class Thing: registered twice"},
      {"control with events and no table",
       [] {
         Word* c = gWords[0];
         c[0] = 9;
         c[1] = T("Panel");
         // A control keeps its instance size in word 2, where a class has it in word 3. Word 13 is
         // the event count and word 12, the table, stays zero.
         c[2] = 16;
         c[13] = 1;
         Register("PluginRegisterControl", c);
       },
       "event count 1 with no table"},
      {"global method without a function",
       [] { Register("PluginRegisterMethod", MethodTable("Go(x as Integer) as Integer", 0)); },
       "has no function"},
      {"module with an unparsable method",
       [] {
         Word* mod = gWords[0];
         mod[0] = 9;
         mod[1] = T("Tools");
         // The closing parenthesis is left out on purpose. A module has its method table in word 2
         // and the count in word 3.
         mod[2] = reinterpret_cast<Word>(MethodTable("Go(x as Integer"));
         mod[3] = 1;
         Register("PluginRegisterModule", mod);
       },
       "cannot parse"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Settings settings;
    settings.version = c.version;
    Host host(settings);
    // Must come before attach, which runs EntryPoint and with it this function.
    gRegister = c.registerRecords;
    host.attach(&EntryPoint);
    if (*c.problem == 0) {
      EXPECT_EQ(host.problemReport(), "");
      ASSERT_EQ(host.registry().classes.size(), 1u);
      EXPECT_NE(gWords[0][4], 0u) << "the host fills in the instance-data offset";
    } else {
      ASSERT_FALSE(host.problems().empty());
      // Only the first problem is compared, so later ones that follow from the same bad record do
      // no harm.
      EXPECT_NE(host.problems().front().find(c.problem), std::string::npos) << host.problemReport();
    }
  }
}

// The counterpart of the four-word case above: the second entry starts at word 3 and has its
// declaration in word 5, which is where a 5.5 host looks.
TEST(HostRecords, OldHostsReadThreeWordMethods) {
  Reset();
  Settings settings;
  settings.version = 5.5;
  Host host(settings);
  gRegister = [] {
    Word* c = ClassRecord("Thing", 8);
    Word* m = gWords[1];
    m[0] = Fn(&Twice);
    m[2] = T("A(x as Integer) as Integer");
    m[3] = Fn(&Twice);
    m[5] = T("B(x as Integer) as Integer");
    c[9] = reinterpret_cast<Word>(m);
    c[10] = 2;
    Register("PluginRegisterClass", c);
  };
  host.attach(&EntryPoint);
  EXPECT_EQ(host.problemReport(), "");
  ASSERT_EQ(host.registry().classes.at(0).methods.size(), 2u);
  EXPECT_FALSE(host.registry().classes[0].methods[1].hasFlagsWord);
}

// Keywords are accepted in any case, the parentheses may be missing, and the return type keeps the
// spelling of the text. `byref` is taken for Integer and Boolean but refused for String.
TEST(HostDeclarations, ParsesTheHostLanguage) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    size_t parameters;
    const char* result;
  };
  const Case cases[] = {
      {"Close", true, "Close", 0, ""},
      {"NextFrame()", true, "NextFrame", 0, ""},
      {"KeyTest(KeyCode as Integer) as Boolean", true, "KeyTest", 1, "Boolean"},
      {"GetTrueFolderItem(path As String, pathMode As Integer) As FolderItem", true,
       "GetTrueFolderItem", 2, "FolderItem"},
      {"F(Character as integer, byref VirtualKeyCode as integer, Byref ShiftKey as boolean) as "
       "boolean",
       true, "F", 3, "boolean"},
      {"FillRect( x as integer, y as integer, w as integer, h as integer)", true, "FillRect", 4,
       ""},
      {"Go(x as)", false, "", 0, ""},
      {"Go(x Integer)", false, "", 0, ""},
      {"Go(x as Integer", false, "", 0, ""},
      {"Go(x as Integer) as", false, "", 0, ""},
      {"Go(byref s as String)", false, "", 0, ""},
      {"(x as Integer)", false, "", 0, ""},
      {"Go(x as Integer) extra", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = hostsim::ParseDeclaration(c.text);
    ASSERT_EQ(d.has_value(), c.ok);
    // A refused text has no parsed value, so the fields below must not be read.
    if (!c.ok) continue;
    EXPECT_EQ(d->name, c.name);
    EXPECT_EQ(d->parameters.size(), c.parameters);
    EXPECT_EQ(d->returnType, c.result);
  }
  // The mark belongs to a single parameter and does not spread to its neighbours.
  auto byref = hostsim::ParseDeclaration("F(a as integer, byref b as Boolean)");
  ASSERT_TRUE(byref);
  EXPECT_FALSE(byref->parameters[0].byref);
  EXPECT_TRUE(byref->parameters[1].byref);
}

namespace {

Word gMethods[6][4];

void RegisterGlobals() {
  // The two Pick entries share a name and differ in the parameter type alone, which is what the
  // overload test needs.
  const std::pair<const char*, Word> methods[] = {
      {"Twice(x as Integer) as Integer", Fn(&Twice)},
      {"Bad(x as Integer) as Boolean", Fn(&BadBoolean)},
      {"Echo(s as String) as String", Fn(&Echo)},
      {"Leaky(s as String) as String", Fn(&Leaky)},
      {"Pick(x as Integer) as Integer", Fn(&PickInteger)},
      {"Pick(x as Boolean) as Integer", Fn(&PickBoolean)},
  };
  // The bound must equal the length of both `methods` and gMethods. Words 1 and 3 of each record
  // stay zero.
  for (size_t i = 0; i < 6; ++i) {
    gMethods[i][0] = methods[i].second;
    gMethods[i][2] = T(methods[i].first);
    Register("PluginRegisterMethod", gMethods[i]);
  }
}

}  // namespace

TEST(HostCalls, AreCheckedAgainstTheDeclaration) {
  Host host;
  gRegister = RegisterGlobals;
  host.attach(&EntryPoint);
  ASSERT_EQ(host.problemReport(), "");

  EXPECT_EQ(host.callGlobal<int32_t>("twice", 21), 42) << "names are case-blind";
  EXPECT_EQ(host.callGlobal<int32_t>("Pick", 5), 1);
  EXPECT_EQ(host.callGlobal<int32_t>("Pick", true), 0) << "overloads resolve by argument types";
  // Nothing is converted to fit: a Double for an Integer, one argument too many, the wrong result
  // type and an unknown name each throw.
  EXPECT_THROW(host.callGlobal<int32_t>("Twice", 1.5), hostsim::CallError);
  EXPECT_THROW(host.callGlobal<int32_t>("Twice", 1, 2), hostsim::CallError);
  EXPECT_THROW(host.callGlobal<double>("Twice", 1), hostsim::CallError);
  EXPECT_THROW(host.callGlobal<int32_t>("Missing", 1), hostsim::CallError);

  EXPECT_TRUE(host.callGlobal<bool>("Bad", 0));
  // Exactly one problem: the calls that threw above were the test's mistakes and are not held
  // against the plug-in.
  ASSERT_EQ(host.problems().size(), 1u);
  EXPECT_NE(host.problems()[0].find("returned the Boolean 2"), std::string::npos);
}

TEST(HostLedger, NamesWhatIsOutstandingAndWhereItWasTaken) {
  Host host;
  gRegister = RegisterGlobals;
  host.attach(&EntryPoint);
  {
    StringRef in = host.makeString("abc");
    StringRef same = host.callGlobal<StringRef>("Echo", in);
    EXPECT_EQ(same.get(), in.get());
    // One reference is held by `in`, the other was taken by Echo's lock and is held by `same`.
    EXPECT_EQ(host.refCount(in.get()), 2);
  }
  EXPECT_EQ(host.ledgerReport(), "") << "both references given back";

  {
    StringRef in = host.makeString("abc");
    // Leaky builds two strings and returns one. `r` gives back "result" when the block ends, and
    // nobody holds "kept" any more.
    StringRef r = host.callGlobal<StringRef>("Leaky", in);
    EXPECT_EQ(r.bytes(), "result");
  }
  std::string report = host.ledgerReport();
  EXPECT_NE(report.find("string \"kept\""), std::string::npos) << report;
  EXPECT_NE(report.find("via REALBuildString"), std::string::npos) << report;
  // A string that was given back must not be named, so the report can be read as a list of leaks
  // alone.
  EXPECT_EQ(report.find("result"), std::string::npos) << report;
  // A handle passed to ledgerReport is left out of the report, so a test can allow for a reference
  // the plug-in keeps on purpose.
  EXPECT_EQ(host.ledgerReport({host.outstanding().at(0).handle}), "")
      << "a kept reference can be named";
}

TEST(HostLedger, CatchesOverReleaseWithoutCrashing) {
  Host host;
  // Nothing is registered, but attach is still needed: it sets gResolver, through which Service
  // finds REALUnlockString.
  gRegister = [] {};
  host.attach(&EntryPoint);
  auto unlock = Service<void (*)(REALstring)>("REALUnlockString");
  REALstring raw;
  {
    StringRef s = host.makeString("x");
    raw = s.get();
    // This takes the count from 1 to 0. When the block ends, StringRef gives the same reference
    // back again, and that second release is the one the ledger must name.
    unlock(raw);  // the test's own reference, given back behind its back
  }
  EXPECT_NE(host.ledgerReport().find("over-release"), std::string::npos);
  // The string is already gone, so the host must know the pointer as a dead handle. This adds a
  // problem to the one from the block above, hence at least two.
  unlock(raw);
  EXPECT_GE(host.problems().size(), 2u);
}

TEST(HostStrings, KeepTheExactLayout) {
  Host host;
  // 300 does not fit in one byte, so byte 0 shows 300 & 0xFF = 44 and the full length is found in
  // byteCount alone.
  std::string text(300, 'a');
  StringRef s = host.makeString(text);
  const auto* buffer = reinterpret_cast<const unsigned char*>(s.get()->buffer);
  EXPECT_EQ(buffer[0], 300 & 0xFF) << "byte 0 holds the count's low byte";
  EXPECT_EQ(s.get()->byteCount, 300u);
  EXPECT_EQ(std::memcmp(buffer + 1, text.data(), 300), 0);
  // Two zero bytes follow the text, enough to end UTF-16 text as well as bytes.
  EXPECT_EQ(buffer[301], 0);
  EXPECT_EQ(buffer[302], 0);
  EXPECT_EQ(s.get()->refCount, 1u);
}

// A string's third word is the host's own: it never holds the string's encoding, so that a
// plug-in reading it gets text in the wrong encoding.
TEST(HostStrings, TheThirdWordIsNeverTheEncoding) {
  Host host;
  gRegister = [] {};
  host.attach(&EntryPoint);
  auto setEncoding = Service<void (*)(REALstring, uint32_t)>("REALSetStringEncoding");
  for (const uint32_t encoding :
       {hostabi::kEncodingUTF8, hostabi::kEncodingUTF16, hostabi::kEncodingWindowsLatin1}) {
    StringRef s = host.makeString("ab", encoding);
    EXPECT_EQ(s.encoding(), encoding);
    EXPECT_NE(s.get()->hostPrivate, encoding);
    for (const uint32_t other : {hostabi::kEncodingUTF16, hostabi::kEncodingWindowsLatin1}) {
      // Changing the tag must not reach the third word either, so it is compared again after each
      // change.
      setEncoding(s.get(), other);
      EXPECT_EQ(s.encoding(), other);
      EXPECT_NE(s.get()->hostPrivate, other);
    }
  }
  EXPECT_EQ(host.ledgerReport(), "");
}

// Planned failures of services: the k-th call from the plan answers nil, the others are served;
// a service that answers nothing cannot be planned to fail.
TEST(HostServices, FailAsPlanned) {
  Host host;
  gRegister = [] {};
  host.attach(&EntryPoint);
  auto build = Service<REALstring (*)(const void*, int32_t)>("REALBuildString");
  // From the 2nd call on, 2 calls fail. Of the five builds below, the second and third are
  // therefore nil.
  host.failService("REALBuildString", 2, 2);
  std::vector<bool> built;
  for (int i = 0; i < 5; ++i) {
    // Adopt takes over the reference that the build returned, without adding one, so it is given
    // back at the end of each pass.
    StringRef s = StringRef::Adopt(build("x", 1));
    built.push_back(!s.isNil());
  }
  EXPECT_EQ(built, (std::vector<bool>{true, false, false, true, true}));
  EXPECT_EQ(host.serviceFailuresGiven(), 2);
  EXPECT_THROW(host.failService("REALUnlockString", 1), hostsim::CallError);
  EXPECT_THROW(host.failService("NoSuchService", 1), hostsim::CallError);
  EXPECT_EQ(host.problemReport(), "");
  EXPECT_EQ(host.ledgerReport(), "");
}

// Buffers given back may be handed out again for strings of about their size: whatever the
// size, every live string has its own buffer, laid out afresh, even over another's old bytes.
TEST(HostStrings, BuffersGivenBackServeNewStringsWhole) {
  Host host;
  gRegister = [] {};
  host.attach(&EntryPoint);
  auto build = Service<REALstring (*)(const void*, int32_t)>("REALBuildString");
  // A buffer needs n + 3 bytes: the count byte, the text and two zeros. 65533 thus fills 64 KiB
  // exactly and 65534 just exceeds it; (1 << 20) + 4093 ends exactly 4 KiB past 1 MiB.
  const size_t sizes[] = {300, 65533, 65534, 1 << 20, (1 << 20) - 1, (1 << 20) + 4093, 3 << 20};
  for (int round = 0; round < 3; ++round) {
    // Holds all seven strings at once and gives them back when the round ends, so the next round
    // can be served from their buffers.
    std::vector<StringRef> live;
    for (size_t i = 0; i < std::size(sizes); ++i) {
      // The order shifts by one place each round: round 1 starts with 65533 where round 0 started
      // with 300, so a returned buffer may meet a request of another size.
      const size_t n = sizes[(i + round) % std::size(sizes)];
      // With a null source the text has no set content, so the checks below look at the count byte
      // and the closing zeros alone.
      live.push_back(StringRef::Adopt(build(nullptr, static_cast<int32_t>(n))));
      const auto* buffer = reinterpret_cast<unsigned char*>(live.back().get()->buffer);
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(buffer[0], n & 0xFF) << n;
      EXPECT_EQ(buffer[n + 1], 0) << n;
      EXPECT_EQ(buffer[n + 2], 0) << n;
    }
    // Each filled with its own byte, then all read back: no two share memory.
    for (size_t i = 0; i < live.size(); ++i) {
      auto* text = reinterpret_cast<unsigned char*>(live[i].get()->buffer) + 1;
      // Starts after the count byte and covers byteCount bytes, so the frame checked above stays
      // intact. The fill bytes 0xF0 to 0xF6 differ from string to string.
      std::memset(text, static_cast<int>(0xF0 + i), live[i].get()->byteCount);
    }
    for (size_t i = 0; i < live.size(); ++i) {
      const std::string text = live[i].bytes();
      // Every byte must still be the string's own. If two buffers overlapped, the later fill would
      // show up in the earlier string.
      EXPECT_EQ(std::count(text.begin(), text.end(), static_cast<char>(0xF0 + i)),
                static_cast<ptrdiff_t>(text.size()))
          << "string " << i << " of round " << round;
    }
  }
  EXPECT_EQ(host.problemReport(), "");
  EXPECT_EQ(host.ledgerReport(), "");
}

TEST(HostStrings, ConvertBetweenTheThreeEncodings) {
  Host host;
  gRegister = [] {};
  host.attach(&EntryPoint);
  auto convert = Service<REALstring (*)(REALstring, uint32_t)>("REALConvertString");
  struct Case {
    std::string from;
    uint32_t fromEncoding;
    uint32_t toEncoding;
    std::string expected;
  };
  // Lengths are given where the text holds zeros. "a\x00" and "b" are separate literals because
  // the hex escape would otherwise swallow the b. Its fifth byte is half a unit and is dropped.
  // The euro sign is 0x80 in Windows-1252, while the snowman has no place there and becomes "?".
  const Case cases[] = {
      {"\xC3\xA9\xE2\x82\xAC", hostabi::kEncodingUTF8, hostabi::kEncodingUTF16,
       std::string("\xE9\x00\xAC\x20", 4)},
      {"\xC3\xA9\xE2\x82\xAC", hostabi::kEncodingUTF8, hostabi::kEncodingWindowsLatin1, "\xE9\x80"},
      {"\xE9\x80", hostabi::kEncodingWindowsLatin1, hostabi::kEncodingUTF8, "\xC3\xA9\xE2\x82\xAC"},
      {std::string("a\x00"
                   "b\x00\x00",
                   5),
       hostabi::kEncodingUTF16, hostabi::kEncodingUTF8, "ab"},
      {"\xF0\x9F\x98\x80", hostabi::kEncodingUTF8, hostabi::kEncodingUTF16,
       std::string("\x3D\xD8\x00\xDE", 4)},
      {"\xE2\x82\xAC\xE2\x98\x83", hostabi::kEncodingUTF8, hostabi::kEncodingWindowsLatin1,
       "\x80?"},
  };
  for (const Case& c : cases) {
    StringRef from = host.makeString(c.from, c.fromEncoding);
    // The conversion returns a new reference and leaves `from` to its owner, so both are given
    // back separately.
    StringRef to = StringRef::Adopt(convert(from.get(), c.toEncoding));
    EXPECT_EQ(to.bytes(), c.expected) << c.from;
    EXPECT_EQ(to.encoding(), c.toEncoding);
  }
  EXPECT_EQ(host.ledgerReport(), "");
}

TEST(HostServices, WithheldServicesAreAskedForAndNotGiven) {
  Settings settings;
  // One set covers both kinds of name: services asked of the resolver and global methods asked of
  // REALLoadGlobalMethod.
  settings.withheld = {"REALGetRBVersion", "GetFolderItem"};
  Host host(settings);
  gRegister = [] {};
  host.attach(&EntryPoint);
  EXPECT_EQ(Host::Resolve("REALGetRBVersion"), nullptr);
  // Asked again on purpose: the count must rise with each request, even when the answer is null.
  EXPECT_EQ(Host::Resolve("REALGetRBVersion"), nullptr);
  EXPECT_EQ(host.resolverAsks("REALGetRBVersion"), 2);
  EXPECT_EQ(Host::Resolve("NoSuchService"), nullptr);
  EXPECT_NE(Host::Resolve("REALBuildString"), nullptr);

  auto load = Service<HostFunction (*)(const char*, const char*)>("REALLoadGlobalMethod");
  EXPECT_EQ(load("", "GetFolderItem(path as string, pathMode as integer) as folderitem"), nullptr);
  EXPECT_NE(load("", "GetTrueFolderItem(path As String, pathMode As Integer) As FolderItem"),
            nullptr);
  // The name exists, but the parameter list differs. A global method is found by its whole
  // signature, so a caller cannot get a function that takes other arguments than it will pass.
  EXPECT_EQ(load("", "GetTrueFolderItem(path As String) As FolderItem"), nullptr);
}

TEST(HostObjects, FolderItemsHoldTheirPath) {
  Host host;
  gRegister = [] {};
  host.attach(&EntryPoint);
  auto load = Service<HostFunction (*)(const char*, const char*)>("REALLoadGlobalMethod");
  // The lookup ignores case, in keywords and parameter names too. The function type in the cast is
  // not checked and has to agree with the declaration by hand.
  auto getFolderItem = reinterpret_cast<REALobject (*)(REALstring, int32_t)>(
      load("", "getfolderitem(PATH AS STRING, pathMode as Integer) as FolderItem"));
  ASSERT_NE(getFolderItem, nullptr);
  StringRef path = host.makeString("Z:\\tmp\\\xC3\xA9");
  // The returned item carries a reference that the caller must give back, so it is adopted.
  hostsim::ObjectRef item = hostsim::ObjectRef::Adopt(getFolderItem(path.get(), 0));
  EXPECT_EQ(host.className(item.get()), "FolderItem");
  EXPECT_EQ(host.folderItemPath(item.get()), "Z:\\tmp\\\xC3\xA9");
  auto pathOf = Service<REALstring (*)(REALobject)>("REALpathFromFolderItem");
  StringRef back = StringRef::Adopt(pathOf(item.get()));
  EXPECT_EQ(back.bytes(), "Z:\\tmp\\\xC3\xA9");
  EXPECT_EQ(getFolderItem(nullptr, 0), nullptr);
  // The call with a nil path counts too, although it gave no item.
  EXPECT_EQ(host.serviceCalls("GetFolderItem"), 2);
}

namespace {
void WritePastEnd(REALobject o) {
  // Instance data of 8 bytes at the offset the host filled in; write the ninth.
  Word offset = gWords[0][4];
  reinterpret_cast<unsigned char*>(o)[offset + 8] = 1;
}
}  // namespace

TEST(HostObjects, InstanceDataIsZeroedAndGuarded) {
  Reset();
  Host host;
  gRegister = [] {
    Word* c = ClassRecord("Thing", 8);
    Register("PluginRegisterClass", c);
    // The second class is laid out by hand in row 2, because ClassRecord would overwrite the
    // first. Word 5 is the constructor, so the stray write happens while newInstance runs.
    Word* d = gWords[2];
    d[0] = 9;
    d[1] = T("Clumsy");
    d[3] = 8;
    d[5] = Fn(&WritePastEnd);
    Register("PluginRegisterClass", d);
  };
  host.attach(&EntryPoint);
  ASSERT_EQ(host.problemReport(), "");
  {
    hostsim::ObjectRef thing = host.newInstance("Thing");
    const unsigned char* data = host.instanceData(thing.get());
    // The instance data lies inside the object itself, at the offset the host wrote into word 4 of
    // the class record.
    ASSERT_EQ(data, reinterpret_cast<unsigned char*>(thing.get()) + gWords[0][4]);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], 0);
    hostsim::ObjectRef clumsy = host.newInstance("Clumsy");
  }
  // Both objects are gone by now. A single problem means that the well-behaved Thing drew no
  // complaint.
  ASSERT_EQ(host.problems().size(), 1u);
  EXPECT_NE(host.problems()[0].find("Clumsy was written past its end"), std::string::npos);
}

namespace {

// Integers and doubles alternate, and a string and a by-reference integer follow, so an argument
// passed in the wrong place changes the sum or the value written to f.
double Mix(int32_t a, double b, int32_t c, double d, REALstring e, int32_t* f) {
  *f = a + 1;
  return a + b + (c ? 100 : 0) + d + (e ? static_cast<double>(e->byteCount) : -1);
}
int32_t Many(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
             int32_t h) {
  // Eight integers are more than the common 64-bit calling conventions pass in registers, so some
  // go on the stack. The different weights make the sum depend on the order.
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}
Word gDynamic[2][4];

}  // namespace

TEST(HostCalls, DynamicCallsCarryAnyMixOfArguments) {
  Host host;
  gRegister = [] {
    gDynamic[0][0] = Fn(&Mix);
    gDynamic[0][2] =
        T("Mix(a as Integer, b as Double, c as Boolean, d as Double, e as String, "
          "byref f as Integer) as Double");
    gDynamic[1][0] = Fn(&Many);
    gDynamic[1][2] =
        T("Many(a as Integer, b as Integer, c as Integer, d as Integer, e as Integer, "
          "f as Integer, g as Integer, h as Integer) as Integer");
    Register("PluginRegisterMethod", gDynamic[0]);
    Register("PluginRegisterMethod", gDynamic[1]);
  };
  host.attach(&EntryPoint);
  ASSERT_EQ(host.problemReport(), "");

  // Only the member that matches each declared type is filled in, since the declaration tells the
  // host which one to read.
  std::vector<hostsim::Value> args(6);
  args[0].integer = 7;
  args[1].real = 0.5;
  args[2].boolean = true;
  args[3].real = 0.25;
  args[4].string = host.makeString("abc");
  args[5].integer = 0;
  std::vector<int32_t> slots;
  hostsim::Value r = host.callDynamic(host.registry().globalMethods[0], nullptr, args, slots);
  EXPECT_EQ(r.kind, hostsim::Value::Kind::Double);
  // 7 + 0.5 + 100 for the true Boolean + 0.25 + 3 bytes of "abc" = 110.75.
  EXPECT_DOUBLE_EQ(r.real, 7 + 0.5 + 100 + 0.25 + 3);
  // By-reference results come back in `slots` at the argument's own index: Mix wrote 7 + 1 there.
  EXPECT_EQ(slots[5], 8);

  std::vector<hostsim::Value> many(8);
  for (int i = 0; i < 8; ++i) many[i].integer = i + 1;
  r = host.callDynamic(host.registry().globalMethods[1], nullptr, many, slots);
  // With the values 1 to 8 this is the sum of squares, 204. Any other order of the arguments would
  // give less.
  EXPECT_EQ(r.integer, 1 + 4 + 9 + 16 + 25 + 36 + 49 + 64);
}

namespace {

// The host walks these as one table, so the row length of 10 words is the size of a property
// record and must stay so.
Word gPropertyRecords[4][10];
int32_t gCustomValue = 0;
int32_t CustomGet(REALobject, Word parameter) {
  // Adding the parameter makes it visible in the result: a stored 7 with parameter 100 reads back
  // as 107.
  return gCustomValue + static_cast<int32_t>(parameter);
}
void CustomSet(REALobject, Word, int32_t value) {
  gCustomValue = value;
}

}  // namespace

TEST(HostProperties, StandardFieldsAndCustomAccessors) {
  Reset();
  Host host;
  gRegister = [] {
    // The 16 bytes hold the Integer at 0, the Boolean at 4 and the string reference at 8.
    Word* c = ClassRecord("Holder", 16);
    const struct {
      const char* name;
      const char* type;
      Word getter, setter, parameter;
    } props[] = {
        {"Count", "Integer", hostabi::kFieldAccessor, hostabi::kFieldAccessor, 0},
        {"OK", "Boolean", hostabi::kFieldAccessor, hostabi::kFieldAccessor, 4},
        {"Label", "String", hostabi::kFieldAccessor, hostabi::kFieldAccessor, 8},
        {"Custom", "Integer", Fn(&CustomGet), Fn(&CustomSet), 100},
    };
    for (int i = 0; i < 4; ++i) {
      gPropertyRecords[i][1] = T(props[i].name);
      gPropertyRecords[i][2] = T(props[i].type);
      gPropertyRecords[i][4] = props[i].getter;
      gPropertyRecords[i][5] = props[i].setter;
      gPropertyRecords[i][6] = props[i].parameter;
    }
    c[7] = reinterpret_cast<Word>(gPropertyRecords);
    c[8] = 4;
    Register("PluginRegisterClass", c);
  };
  host.attach(&EntryPoint);
  ASSERT_EQ(host.problemReport(), "");
  {
    hostsim::ObjectRef holder = host.newInstance("Holder");
    host.setProperty(holder.get(), "count", int32_t{-5});
    host.setProperty(holder.get(), "OK", true);
    EXPECT_EQ(host.getProperty<int32_t>(holder.get(), "Count"), -5);
    EXPECT_TRUE(host.getProperty<bool>(holder.get(), "OK"));
    EXPECT_EQ(host.instanceData(holder.get())[4], 1) << "a Boolean field is one byte";
    // Reading a property is as strict as calling a method: the requested type must match the
    // declared one.
    EXPECT_THROW(host.getProperty<double>(holder.get(), "Count"), hostsim::CallError);

    StringRef label = host.makeString("first");
    host.setProperty(holder.get(), "Label", label);
    EXPECT_EQ(host.refCount(label.get()), 2) << "the field holds a reference";
    // The temporary gives up its own reference at the end of this statement, so the field alone
    // keeps "second" alive for the check below.
    host.setProperty(holder.get(), "Label", host.makeString("second"));
    EXPECT_EQ(host.refCount(label.get()), 1) << "replacing the value gives the old one back";
    EXPECT_EQ(host.getProperty<StringRef>(holder.get(), "Label").bytes(), "second");
    // Storing nil gives back the field's reference to "second", so the empty ledger at the end
    // does not depend on what happens to fields when the object goes.
    host.setProperty(holder.get(), "Label", StringRef());

    host.setProperty(holder.get(), "Custom", int32_t{7});
    EXPECT_EQ(host.getProperty<int32_t>(holder.get(), "Custom"), 107)
        << "custom accessors get the parameter";
  }
  EXPECT_EQ(host.ledgerReport(), "");
}

namespace {

Word gControl[16];
// One row per event: its declaration, and a word that the host fills in at registration and
// GetEventInstance later takes to find the handler.
Word gEvents[2][2];
Word gFireMethods[1][4];
Word gBehaviour[16];

// The control's "Fire" method raises both events the way a plug-in does.
int32_t Fire(REALobject self, int32_t x) {
  auto getEvent = Service<HostFunction (*)(REALobject, Word)>("GetEventInstance");
  int32_t raised = 0;
  // Nil means that nobody handles the event, and it must be skipped. The function type has to
  // follow the event's declaration, with the control itself as an extra first argument.
  if (auto tick = reinterpret_cast<void (*)(REALobject)>(getEvent(self, gEvents[0][1]))) {
    tick(self);
    ++raised;
  }
  if (auto paint = reinterpret_cast<void (*)(REALobject, REALobject, int32_t, int32_t)>(
          getEvent(self, gEvents[1][1]))) {
    // x and x + 1 differ, so the handler can show that they arrive in order: 5 gives 5 and 6.
    paint(self, nullptr, x, x + 1);
    ++raised;
  }
  return raised;
}

// The method count is fixed at 1, so a table passed in must have one entry. gBehaviour is left
// untouched, which lets a caller fill in its entries first.
void RegisterPanel(Word (*methods)[4] = gFireMethods) {
  std::memset(gControl, 0, sizeof gControl);
  gEvents[0][0] = T("Tick()");
  gEvents[1][0] = T("Paint(g As Graphics, x As Integer, y as Integer)");
  gFireMethods[0][0] = Fn(&Fire);
  gFireMethods[0][2] = T("Fire(x as Integer) as Integer");
  gControl[0] = 9;
  gControl[1] = T("Panel");
  gControl[2] = 8;
  gControl[10] = reinterpret_cast<Word>(methods);
  gControl[11] = 1;
  gControl[12] = reinterpret_cast<Word>(gEvents);
  gControl[13] = 2;
  gControl[14] = reinterpret_cast<Word>(gBehaviour);
  Register("PluginRegisterControl", gControl);
}

}  // namespace

TEST(HostEvents, HandlersAreFoundThroughGetEventInstance) {
  Host host;
  gRegister = [] { RegisterPanel(); };
  host.attach(&EntryPoint);
  ASSERT_EQ(host.problemReport(), "");
  EXPECT_NE(gEvents[0][1], gEvents[1][1]) << "the host fills in a word per event";

  hostsim::ObjectRef panel = host.newInstance("Panel");
  // Fire returns how many events had a handler, and so far none has been set.
  EXPECT_EQ(host.callMethod<int32_t>(panel.get(), "Fire", 1), 0) << "no implementation: nil";

  int ticks = 0;
  std::vector<int32_t> painted;
  host.setEventHandler<>(panel.get(), "Tick", std::function<void(REALobject)>([&](REALobject c) {
                           EXPECT_EQ(c, panel.get());
                           ++ticks;
                         }));
  // The template arguments are the event's parameters without the control, which the handler still
  // gets first. "paint" finds "Paint", since event names ignore case too.
  host.setEventHandler<REALobject, int32_t, int32_t>(
      panel.get(), "paint", [&](REALobject, REALobject, int32_t x, int32_t y) {
        painted.push_back(x);
        painted.push_back(y);
      });
  EXPECT_EQ(host.callMethod<int32_t>(panel.get(), "Fire", 5), 2);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(painted, (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(host.eventCalls(panel.get(), "Paint"), 1);

  host.clearEventHandler(panel.get(), "Tick");
  // With Tick cleared, Paint alone is raised.
  EXPECT_EQ(host.callMethod<int32_t>(panel.get(), "Fire", 5), 1);

  // Tick() has no parameters, so a handler that takes an integer is refused when it is set, not
  // when the event is raised.
  EXPECT_THROW((host.setEventHandler<int32_t>(panel.get(), "Tick", [](REALobject, int32_t) {})),
               hostsim::CallError)
      << "the handler must fit the declaration";
  EXPECT_THROW((host.setEventHandler<>(panel.get(), "Missing", [](REALobject) {})),
               hostsim::CallError);
  EXPECT_EQ(host.problemReport(), "");
}

namespace {

int gOpened = 0, gClosed = 0;
// Kept for a comparison with null only. The graphics object is given back after the redraw, so
// this pointer must not be followed.
REALobject gRedrawnOn = nullptr;
void OpenPanel(REALobject) {
  ++gOpened;
}
void ClosePanel(REALobject) {
  ++gClosed;
}
void RedrawPanel(REALobject, REALobject graphics) {
  gRedrawnOn = graphics;
}
// Packs two answers into one number: 2 for the control's own visibility and 1 for its tab panel's.
int32_t Shown(REALobject self) {
  auto visible = Service<int32_t (*)(REALobject)>("GetControlVisible");
  auto panelVisible = Service<int32_t (*)(REALobject)>("GetTabPanelVisible");
  return visible(self) * 2 + panelVisible(self);
}
Word gShownMethods[1][4];

}  // namespace

TEST(HostControls, RunBehaviourEntriesAndReportVisibility) {
  Host host;
  gRegister = [] {
    // Word 2 is the redraw entry, 9 open and 10 close. They are set before RegisterPanel, so the
    // table is complete when the host receives the control.
    std::memset(gBehaviour, 0, sizeof gBehaviour);
    gBehaviour[2] = Fn(&RedrawPanel);
    gBehaviour[9] = Fn(&OpenPanel);
    gBehaviour[10] = Fn(&ClosePanel);
    gShownMethods[0][0] = Fn(&Shown);
    gShownMethods[0][2] = T("Shown() as Integer");
    RegisterPanel(gShownMethods);
  };
  // The counters are globals and outlive a single run of the test.
  gOpened = gClosed = 0;
  host.attach(&EntryPoint);
  ASSERT_EQ(host.problemReport(), "");
  {
    hostsim::ObjectRef panel = host.newInstance("Panel");
    // Opening is a step of its own after newInstance; the count of 1 below shows that the entry
    // ran once in all.
    host.openControl(panel.get());
    host.redrawControl(panel.get());
    EXPECT_NE(gRedrawnOn, nullptr) << "redraw gets the control's own graphics";
    host.closeControl(panel.get());
    EXPECT_EQ(gOpened, 1);
    EXPECT_EQ(gClosed, 1);

    EXPECT_EQ(host.callMethod<int32_t>(panel.get(), "Shown"), 3);
    host.setControlVisible(panel.get(), false);
    // Hiding the control leaves the tab panel's answer alone: 3 drops to 1, and to 0 once the
    // panel is hidden too.
    EXPECT_EQ(host.callMethod<int32_t>(panel.get(), "Shown"), 1);
    host.setTabPanelVisible(panel.get(), false);
    EXPECT_EQ(host.callMethod<int32_t>(panel.get(), "Shown"), 0);
    // A folder item is an object but not a control, so the host refuses it before it looks for a
    // behaviour entry.
    EXPECT_THROW(host.openControl(host.makeFolderItem("Z:\\").get()), hostsim::CallError);
  }
  EXPECT_EQ(host.problemReport(), "");
  EXPECT_EQ(host.ledgerReport(), "") << "the redraw's graphics were given back";
}
