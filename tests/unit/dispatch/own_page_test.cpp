/*
 * Checks which calls count as coming from the application's own page, and that the gate and ready
 * commands obey that decision. A call qualifies by its web view's label together with the address
 * of the sending document. The address check is tested by a table of chosen cases and then against
 * the URL parser over many generated texts. The command bodies are called directly, so their
 * return values are compared and no reply channel is involved.
 */
#include "src/dispatch/own_page.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/dispatch/gate.hpp"
#include "tests/unit/dispatch/fakes.hpp"
#include "url/url.hpp"

namespace quillet {
namespace {

using testing::FakeWebView;

// A call whose sending document had `document`, from a web view labelled `label`.
CommandCall call_from(const char* label, std::string document) {
  // Only the caller and the document address are filled in, since the page check is given nothing
  // else to go by.
  CommandCall call;
  call.caller = std::make_shared<FakeWebView>(label);
  call.caller_document_url = std::move(document);
  return call;
}

// The host is compared after parsing, so upper case and a leading blank are accepted, and a
// backslash ends the host as a slash does. Text before `@` is user information, which makes
// `evil.example` the host there. A trailing dot makes a different host, and port 99999 exceeds
// 65535, so that address does not parse. The label, in contrast, must match exactly: `Main` and
// `main ` are refused.
TEST(IsOwnPage, HttpsOnThePanelHostInTheMainWindowOnly) {
  struct Case {
    const char* label;
    std::string url;
    bool own;
  };
  const Case cases[] = {
      {"main", "https://quillet.kelbo.example/app/quillet?standalone=1", true},
      {"main", "https://quillet.kelbo.example", true},
      {"main", "https://QUILLET.Kelbo.Example/x", true},
      {"main", "https://quillet.kelbo.example:8443/", true},  // ports are not compared
      {"main", "https://quillet.kelbo.example./", false},
      {"main", "http://quillet.kelbo.example/", false},
      {"main", "wss://quillet.kelbo.example/", false},
      {"main", "https://www.kelbo.example/", false},
      {"main", "https://kelbo.example/", false},
      {"main", "https://evil.example/quillet.kelbo.example", false},
      {"main", "https://quillet.kelbo.example.evil.example/", false},
      {"main", "https://quillet.kelbo.example@evil.example/", false},
      {"main", "https://quillet.kelbo.example:pw@evil.example/", false},
      {"main", "https://quillet.kelbo.exampleevil.example/", false},
      {"main", "https://quillet.kelbo.example\\app", true},
      {"main", "https://quillet.kelbo.example?q#f", true},
      {"main", " https://quillet.kelbo.example/", true},
      {"main", "https://quillet.kelbo.example:99999/", false},
      {"main", "app://localhost/", false},
      {"main", "about:blank", false},
      {"main", "not an address", false},
      {"main", "", false},
      {"Main", "https://quillet.kelbo.example/", false},
      {"main ", "https://quillet.kelbo.example/", false},
      {"private-1", "https://quillet.kelbo.example/", false},
      {"kelbo-battle-2", "https://quillet.kelbo.example/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.url);
    EXPECT_EQ(is_own_page(call_from(c.label, c.url)), c.own);
  }
}

// The common panel address is recognised without a parse; every text that begins like one must
// still get exactly the parser's answer, whatever follows the host.
TEST(IsOwnPage, AgreesWithTheParserOnTextsThatBeginAsThePanelAddress) {
  const std::string prefix = "https://quillet.kelbo.example";
  // The tails include a broken percent escape, bytes that are not valid UTF-8, and a zero byte.
  // The zero byte is built by count, because a literal would end at it and give an empty string.
  std::vector<std::string> tails = {"",     "x",        "%zz",          "@evil.example",
                                    "/../", "\xff\xfe", "\xed\xa0\x80", std::string(1, '\0')};
  // Adds every other single byte as a tail; the loop starts at 1 because zero is already in the
  // list.
  for (int byte = 1; byte < 256; ++byte) tails.emplace_back(1, static_cast<char>(byte));
  // Each separator is joined with each tail, which also yields addresses that only look like the
  // panel's: `:` followed by `@evil.example` turns the panel host into a user name, and an empty
  // separator followed by `x` lengthens the host.
  const char* separators[] = {"",      "/", "?", "#",   "\\", ":", ":443",
                              ":8443", ".", "@", "%2e", "\t", " ", ":pw@evil.example"};
  for (const char* separator : separators) {
    for (const std::string& tail : tails) {
      const std::string address = prefix + separator + tail;
      auto parsed = url::parse(address);
      // The expectation is computed from a full parse, so a shortcut in the check may save time
      // but must not change any answer.
      const bool expected =
          parsed && parsed->scheme == "https" && parsed->host_text() == "quillet.kelbo.example";
      EXPECT_EQ(is_own_page(call_from("main", address)), expected)
          << ::testing::PrintToString(address);
    }
  }
}

// A call without its web view is never the own page.
TEST(IsOwnPage, NeedsTheCallingWebView) {
  CommandCall orphan;
  // The address is one that would qualify, so only the absent web view can cause the refusal.
  orphan.caller_document_url = "https://quillet.kelbo.example/app";
  EXPECT_FALSE(is_own_page(orphan));
}

// One row's expected texts: `gate` holds for both gate commands, `ready` for the ready command.
struct GateCase {
  const char* label;
  const char* url;
  std::string gate;
  std::string ready;
};

// A refused gate command must also leave the window unshown. The ready command never shows it,
// even when it succeeds.
TEST(GateAndReady, AnswerOnlyTheOwnPage) {
  const GateCase cases[] = {
      {"main", "https://quillet.kelbo.example/app", "ok null", "ok null"},
      {"private-1", "https://quillet.kelbo.example/app",
       "error gate: not the application's own page", "error ready: not the application's own page"},
      {"main", "https://www.kelbo.example/", "error gate: not the application's own page",
       "error ready: not the application's own page"},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.url);
    for (const char* name : {"kelbo_gate_open", "kelbo_gate_show"}) {
      // A new view for each command starts the count of shows at zero.
      auto view = std::make_shared<FakeWebView>(c.label);
      CommandCall call;
      call.name = name;
      call.caller = view;
      call.caller_document_url = c.url;
      EXPECT_EQ(testing::text_of(gate_open_or_show(call)), c.gate);
      // The expected count follows from the expected reply: one show on success, none on refusal.
      EXPECT_EQ(view->shows(), c.gate == "ok null" ? 1 : 0);
    }
    auto view = std::make_shared<FakeWebView>(c.label);
    CommandCall call;
    call.name = "kelbo_app_ready";
    call.caller = view;
    call.caller_document_url = c.url;
    EXPECT_EQ(testing::text_of(app_ready(call)), c.ready);
    EXPECT_EQ(view->shows(), 0);
  }
}

// The page check passes here, so the error comes from showing the window, and it reaches the reply
// unchanged, without a `gate:` prefix.
TEST(GateAndReady, AFailedShowIsTheShellsText) {
  auto view = std::make_shared<FakeWebView>("main");
  view->fail_show("the window is gone");
  CommandCall call;
  call.name = "kelbo_gate_show";
  call.caller = view;
  call.caller_document_url = "https://quillet.kelbo.example/";
  EXPECT_EQ(testing::text_of(gate_open_or_show(call)), "error the window is gone");
}

// The missing web view is reported by its own text, ahead of the refusal for a foreign page, and
// both command bodies use the same words.
TEST(GateAndReady, ACallWithoutItsWebViewIsAnError) {
  CommandCall call;
  call.name = "kelbo_app_ready";
  EXPECT_EQ(testing::text_of(app_ready(call)),
            "error the calling web view is not a window with a web view");
  EXPECT_EQ(testing::text_of(gate_open_or_show(call)),
            "error the calling web view is not a window with a web view");
}

}  // namespace
}  // namespace quillet
