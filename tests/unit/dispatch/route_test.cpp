/*
 * Sends page commands through route_page_command and compares the single reply, as text, with the
 * expected one. Each row varies the command name, the window label or the sending document's
 * address. The replies show two stages: a refusal by the ACL that names the command, and, once
 * admitted, the command's own answer or a "not found".
 */
#include "src/dispatch/route.hpp"

#include <gtest/gtest.h>

#include "manifest/app_context.hpp"
#include "tests/unit/dispatch/fakes.hpp"

namespace quillet {
namespace {

using testing::FakeWebView;
using testing::ReplyRecord;

// Built on the first call and kept for the rest of the run, so the returned reference stays valid
// and the rows share one context.
const manifest::AppContext& app_context() {
  static const manifest::AppContext context =
      manifest::build_app_context(manifest::EmbeddedAssets({}));
  return context;
}

struct Case {
  const char* name;
  const char* label;
  const char* document;  // the sending document's address, as the bridge stamped it
  const char* reply;
};

// The record is shared with the reply object, so it can still be read after the call has been
// moved away and consumed. A missing or repeated reply comes back as text such as "replies: 2",
// which matches no row and so fails the comparison with the count visible.
std::string route(const Case& c) {
  auto record = std::make_shared<ReplyRecord>();
  CommandCall call;
  call.name = c.name;
  call.args = Json::object();
  call.caller = std::make_shared<FakeWebView>(c.label);
  call.caller_document_url = c.document;
  call.reply = std::make_unique<testing::RecordingReply>(record);
  route_page_command(app_context(), std::move(call));
  auto replies = record->replies();
  if (replies.size() != 1) return "replies: " + std::to_string(replies.size());
  return testing::text_of(replies[0]);
}

TEST(RoutePageCommand, AdmitsThenDispatches) {
  // Port 443 is the default of https and is treated like no port, while 8443 is refused. The
  // address with "a.b." passes the ACL but is stopped by the command itself, so admission alone
  // does not make a page the application's own. Command names are compared with their case.
  const Case cases[] = {
      {"kelbo_app_ready", "main", "https://quillet.kelbo.example/app/quillet", "ok null"},
      {"kelbo_app_ready", "main", "https://quillet.kelbo.example:443/", "ok null"},
      {"kelbo_app_ready", "main", "https://quillet.kelbo.example:8443/",
       "error Command kelbo_app_ready not allowed by ACL"},
      {"kelbo_app_ready", "main", "http://quillet.kelbo.example/",
       "error Command kelbo_app_ready not allowed by ACL"},
      {"kelbo_app_ready", "main", "https://kelbo.example/",
       "error Command kelbo_app_ready not allowed by ACL"},
      {"kelbo_app_ready", "main", "https://a.b.kelbo.example/",
       "error ready: not the application's own page"},
      {"kelbo_app_ready", "main", "http://localhost:8080/",
       "error Command kelbo_app_ready not allowed by ACL"},
      {"kelbo_app_ready", "main", "http://app.localhost/",
       "error Command kelbo_app_ready not allowed by ACL"},
      {"kelbo_app_ready", "main", "app://localhost/",
       "error ready: not the application's own page"},
      {"kelbo_app_ready", "main", "not an address",
       "error Command kelbo_app_ready not allowed by ACL"},
      {"kelbo_app_ready", "kelbo-game", "https://quillet.kelbo.example/",
       "error Command kelbo_app_ready not allowed by ACL"},
      {"kelbo_app_ready", "private-", "https://quillet.kelbo.example/",
       "error ready: not the application's own page"},
      {"KELBO_APP_READY", "main", "https://quillet.kelbo.example/",
       "error Command KELBO_APP_READY not allowed by ACL"},
      {"tavi_devtools", "main", "https://quillet.kelbo.example/",
       "error Command tavi_devtools not found"},
      {"tavi_set_options", "main", "https://quillet.kelbo.example/",
       "error Command tavi_set_options not found"},
      {"no_such_command", "main", "https://quillet.kelbo.example/",
       "error Command no_such_command not allowed by ACL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.label + " " + c.document);
    // route returns a std::string, so this compares contents and not the addresses of two C
    // strings.
    EXPECT_EQ(route(c), c.reply);
  }
}

}  // namespace
}  // namespace quillet
