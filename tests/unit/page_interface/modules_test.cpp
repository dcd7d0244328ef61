// The page interface's application, image, path, resources, tray and web-view operations, run
// through the dispatcher as a page's admitted call is, against a stand-in shell.
#include "src/page_interface/modules.hpp"

#include <gtest/gtest.h>

#include <map>

#include "manifest/standard_operations.hpp"
#include "platform/bridge/page_interface_host.hpp"
#include "platform/bridge/resource_table.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "src/page_interface/base64.hpp"
#include "tests/unit/dispatch/fakes.hpp"

namespace quillet {
namespace {

using testing::CallSetup;
using testing::FakeWebView;
using testing::make_call;
using testing::ReplyRecord;

class FakeHost : public PageInterfaceHost {
 public:
  // A folder that is missing from the map comes back as nullopt, while a stored empty string is
  // returned as it is. StandardFolders uses both forms, because both must count as "not set".
  std::optional<std::string> user_folder(UserFolder folder) override {
    const auto found = folders.find(folder);
    if (found == folders.end()) return std::nullopt;
    return found->second;
  }
  std::vector<WebViewEntry> web_views() override {
    return {{"main", "main"}, {"private-1", "private-1"}};
  }
  std::expected<PixelPoint, std::string> web_view_position(std::string_view label) override {
    // The list above names "private-1" too, yet position and size know "main" alone; any other
    // label gets this error, which the web-view test expects word for word.
    if (label != "main") return std::unexpected("webview not found");
    return PixelPoint{0, 0};
  }
  std::expected<PixelSize, std::string> web_view_size(std::string_view label) override {
    if (label != "main") return std::unexpected("webview not found");
    return PixelSize{2560, 1600};
  }
  // The config entry ends in a slash on purpose: the expected answers, such as "/home/u/.config",
  // show that it is folded away. The runtime and pictures folders are left out so that asking for
  // them fails.
  std::map<UserFolder, std::string> folders = {
      {UserFolder::kHome, "/home/u"},         {UserFolder::kData, "/home/u/.local/share"},
      {UserFolder::kCache, "/home/u/.cache"}, {UserFolder::kConfig, "/home/u/.config/"},
      {UserFolder::kDownloads, "/home/u/Dl"},
  };
};

// Hands the operations a fake host and a real ResourceTable. Both are public members, so a test
// can change a folder or add a resource directly and then see what a call makes of it. The
// pointers handed out stay valid only as long as this object lives.
class FakeApp : public AppHandle {
 public:
  runtime::Runtime& runtime() override { return runtime_; }
  // The "executable" and "resource" folders are expected to be the directory of this path,
  // "/opt/quillet/bin".
  std::expected<std::string, std::error_code> program_path() const override {
    return "/opt/quillet/bin/kelbo-quillet";
  }
  PageInterfaceHost* page_interface_host() override { return &host; }
  ResourceTable* resources() override { return &table; }

  FakeHost host;
  ResourceTable table;

 private:
  // Declared after the host and the table, so it is destroyed first, while both still exist.
  runtime::Runtime runtime_{1, 1};
};

class PageInterface : public ::testing::Test {
 protected:
  // Sends one call through the dispatcher and waits for its reply. The bracketed errors mark calls
  // that never reached an answer: "<no row>" when the dispatcher does not take the name, "<no
  // reply>" when the count of replies is not one. Neither can be mistaken for an operation's own
  // error text.
  Reply call(std::string name, Json args = Json::object(), std::string label = "main") {
    auto record = std::make_shared<ReplyRecord>();
    // The label of this view is the identity of the calling page. It decides whose resources the
    // call can reach and which web view is meant when no label is passed.
    auto view = std::make_shared<FakeWebView>(label);
    CommandCall command = make_call(
        CallSetup{.name = name, .args = std::move(args), .caller = view, .app = app_}, record);
    if (!dispatch_native_command(std::move(command))) return std::unexpected("<no row>");
    const auto replies = record->wait_for(1);
    if (replies.size() != 1) return std::unexpected("<no reply>");
    return replies[0];
  }
  // Flattens the reply to text, so that a call that fails unexpectedly shows its error in the
  // comparison instead of reading the value of an empty result.
  std::string ok(std::string name, Json args = Json::object()) {
    const Reply reply = call(std::move(name), std::move(args));
    return reply ? reply->dump() : "error: " + reply.error();
  }

  // GoogleTest builds a new fixture for each test, so every test starts with an empty resource
  // table and the default folders.
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
};

TEST_F(PageInterface, ApplicationQueries) {
  EXPECT_EQ(ok("app.version"), R"("1.0.0")");
  EXPECT_EQ(ok("app.name"), R"("Kelbo-quillet")");
  EXPECT_EQ(ok("app.identifier"), R"("example.kelbo.desktop.quillet")");
  EXPECT_EQ(ok("app.package_kind"), "null");  // a build tree records no package
  EXPECT_EQ(ok("app.supports_multiple_windows"), "true");
  EXPECT_EQ(ok("app.shell_version"), R"("1.0.0")");
}

TEST_F(PageInterface, GrantedOperationsWithoutAShellModuleAnswerAsTheShellDoes) {
  // These names do have a row, and the row answers with an error. The text quotes the operation
  // without its module: "window.activity_name" is reported as "activity_name".
  const std::pair<std::string, std::string> cases[] = {
      {"app.listen_to_platform", "Command listen_to_platform not found"},
      {"app.unlisten_platform", "Command unlisten_platform not found"},
      {"webview.toggle_devtools", "Command toggle_devtools not found"},
      {"window.activity_name", "Command activity_name not found"},
      {"window.scene_identifier", "Command scene_identifier not found"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_EQ(call(name), Reply(std::unexpected(text))) << name;
  }
  // The names come from the manifest's own list, so a tray operation granted later is checked here
  // without an edit.
  for (std::string_view operation : manifest::standard_operations::kTrayGranted) {
    const std::string name = "tray." + std::string(operation);
    EXPECT_EQ(call(name), Reply(std::unexpected("plugin tray not found"))) << name;
  }
  // Only names of the interface: anything else is left to the caller's "not found".
  for (const char* name : {"tray.", "tray.bogus", "trays.create", "app.", "app", ".version",
                           "app.version.", "App.version"}) {
    // A null row differs from a row that answers with an error: the lookup itself must fail for an
    // empty operation, a missing module, a longer module name, a trailing dot or other letter
    // case.
    EXPECT_EQ(page_interface::find_standard_operation(name), nullptr) << name;
  }
  // The explicit length keeps the NUL in the view: "app.name" is 8 characters and the NUL is the
  // ninth. A lookup that stopped at the NUL would wrongly match the real operation.
  EXPECT_EQ(page_interface::find_standard_operation(std::string_view("app.name\0", 9)), nullptr);
}

TEST_F(PageInterface, EveryGrantedOperationOfTheseModulesHasAnAnswer) {
  for (const manifest::StandardModule& module : manifest::kStandardModules) {
    // The remaining modules must have a row for each operation they grant, even if that row merely
    // refuses. Granting a name in the manifest without adding a row makes this test fail.
    if (module.name == "event" || module.name == "menu" || module.name == "window") continue;
    for (std::string_view operation : module.granted) {
      const std::string name = std::string(module.name) + "." + std::string(operation);
      EXPECT_NE(page_interface::find_standard_operation(name), nullptr) << name;
    }
  }
}

// Returns the base64 text of a byte pattern that depends on position: 0, 7, 14 and so on, wrapping
// at 256, so byte 37 is 259 - 256 = 3. Lost or reordered bytes therefore show up when an image is
// read back. A count of 0 gives the encoding of no bytes.
std::string rgba_of(std::size_t bytes) {
  std::vector<std::uint8_t> pixels(bytes);
  for (std::size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  return page_interface::base64_encode(pixels);
}

TEST_F(PageInterface, AnImageFromRgbaReadsBackAndBelongsToItsWebView) {
  // 2 x 3 pixels of 4 bytes each need exactly 24 bytes. The reply is the bare resource id, which
  // the later calls pass back as "rid".
  const Reply made =
      call("image.from_rgba", {{"rgba", rgba_of(2 * 3 * 4)}, {"width", 2}, {"height", 3}});
  ASSERT_TRUE(made) << made.error();
  ASSERT_TRUE(made->is_number_unsigned());
  const Json rid = {{"rid", *made}};
  EXPECT_EQ(ok("image.size", rid), R"({"height":3,"width":2})");
  EXPECT_EQ(ok("image.rgba", rid), Json(rgba_of(24)).dump());
  // Another web view's page does not see it, and cannot release it.
  EXPECT_EQ(call("image.size", rid, "private-1"),
            Reply(std::unexpected("resource id " + made->dump() + " not found")));
  // The successful release by the owner just below also proves that this refused one left the
  // entry in place.
  EXPECT_FALSE(call("resources.release", rid, "private-1"));

  EXPECT_EQ(ok("resources.release", rid), "null");
  // Releasing twice is an error and not a silent success, with the same text another web view gets
  // for an id it does not own.
  EXPECT_EQ(call("resources.release", rid),
            Reply(std::unexpected("resource id " + made->dump() + " not found")));
  EXPECT_FALSE(call("image.rgba", rid));
}

TEST_F(PageInterface, ImagesRefuseSizesThatLieAndFilesToDecode) {
  const std::string lies = "image rgba does not hold width x height x 4 bytes";
  // A 2 x 3 image needs 24 bytes, so 23 is one byte short and 28 is one pixel too many; both must
  // be refused. Widths 0 and 4294967296 lie just outside the accepted range and get the range
  // error, while -1 is already refused when the argument is read as a u64.
  const struct {
    Json args;
    std::string error;
  } cases[] = {
      {{{"rgba", rgba_of(23)}, {"width", 2}, {"height", 3}}, lies},
      {{{"rgba", rgba_of(28)}, {"width", 2}, {"height", 3}}, lies},
      // 65536 x 65536 x 4 is 2^34: it must not wrap to a small 32-bit size.
      {{{"rgba", rgba_of(0)}, {"width", 65536}, {"height", 65536}}, lies},
      // The largest factors overflow even 64 bits once times 4.
      {{{"rgba", rgba_of(4)}, {"width", 4294967295u}, {"height", 4294967295u}}, lies},
      {{{"rgba", rgba_of(4)}, {"width", 4294967296u}, {"height", 1}},
       "image width must be 1 to 4294967295 pixels"},
      {{{"rgba", rgba_of(0)}, {"width", 0}, {"height", 1}},
       "image width must be 1 to 4294967295 pixels"},
      {{{"rgba", "AAAA*AAA"}, {"width", 1}, {"height", 1}}, "image rgba is not base64"},
      {{{"rgba", rgba_of(4)}, {"width", -1}, {"height", 1}},
       "invalid args `width` for command `image.from_rgba`: invalid value: integer `-1`, expected "
       "u64"},
      {{{"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `image.from_rgba`: command image.from_rgba missing "
       "required key rgba"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump().substr(0, 80));
    EXPECT_EQ(call("image.from_rgba", c.args), Reply(std::unexpected(c.error)));
  }
  // Both arguments go to both operations, so neither can fail merely because its own argument is
  // absent.
  for (const char* name : {"image.from_bytes", "image.from_path"}) {
    const Reply reply = call(name, {{"bytes", "iVBORw0KGgo="}, {"path", "/etc/passwd"}});
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("needs ICO or PNG image support"), std::string::npos);
  }
  EXPECT_EQ(call("image.size", {{"rid", 12345}}),
            Reply(std::unexpected("resource id 12345 not found")));
  // An id sent as a string is refused, not converted to a number.
  EXPECT_FALSE(call("image.size", {{"rid", "1"}}));
  EXPECT_EQ(app_->table.find_any("main", 1), nullptr);  // no failed call left a resource
}

TEST_F(PageInterface, ResourcesOfAnotherKindAreNotImages) {
  struct Other : Resource {};
  // Added straight to the table under "main", the label that call() uses, so the owner matches and
  // only the kind can be wrong. The release at the end works because it does not depend on the
  // kind.
  const ResourceId id = app_->table.add("main", std::make_shared<Other>());
  EXPECT_EQ(call("image.rgba", {{"rid", id}}),
            Reply(std::unexpected("resource id " + std::to_string(id) + " is not an image")));
  EXPECT_EQ(ok("resources.release", {{"rid", id}}), "null");
}

TEST_F(PageInterface, StandardFolders) {
  // Several answers are derived from a host folder: "font" is the data folder plus "/fonts", the
  // app folders add the application identifier, and "app_log" adds "/logs" below the app's data
  // folder.
  const std::pair<std::string, std::string> cases[] = {
      {"home", "/home/u"},
      {"download", "/home/u/Dl"},
      {"config", "/home/u/.config"},
      {"local_data", "/home/u/.local/share"},
      {"font", "/home/u/.local/share/fonts"},
      {"app_config", "/home/u/.config/example.kelbo.desktop.quillet"},
      {"app_local_data", "/home/u/.local/share/example.kelbo.desktop.quillet"},
      {"app_cache", "/home/u/.cache/example.kelbo.desktop.quillet"},
      {"app_log", "/home/u/.local/share/example.kelbo.desktop.quillet/logs"},
      {"executable", "/opt/quillet/bin"},
      {"resource", "/opt/quillet/bin"},
  };
  for (const auto& [kind, path] : cases) {
    EXPECT_EQ(ok("path.folder", {{"folder", kind}}), Json(path).dump()) << kind;
  }
  EXPECT_EQ(ok("path.folder", {{"folder", "app_data"}, {"path", "db/./a.sqlite"}}),
            R"("/home/u/.local/share/example.kelbo.desktop.quillet/db/a.sqlite")");
  // A ".." is accepted as long as the result stays inside: "a/../b" folds to "b" under the home
  // folder. In the failures below, "a/../../x" folds to "../x" and is refused.
  EXPECT_EQ(ok("path.folder", {{"folder", "home"}, {"path", "a/../b"}}), R"("/home/u/b")");

  const struct {
    Json args;
    std::string error;
  } failures[] = {
      // An unset folder is an error, never "".
      {{{"folder", "runtime"}}, "the runtime folder is not set"},
      {{{"folder", "picture"}}, "the picture folder is not set"},
      {{{"folder", "Home"}}, "unknown folder kind `Home`"},
      {{{"folder", "home"}, {"path", "../u2/x"}},
       "the path must be relative and stay inside the folder"},
      {{{"folder", "home"}, {"path", "a/../../x"}},
       "the path must be relative and stay inside the folder"},
      {{{"folder", "home"}, {"path", "/etc"}},
       "the path must be relative and stay inside the folder"},
      {{{"folder", "home"}, {"path", std::string("a\0b", 3)}}, "path path holds a NUL character"},
  };
  for (const auto& c : failures) {
    EXPECT_EQ(call("path.folder", c.args), Reply(std::unexpected(c.error))) << c.args.dump();
  }
  // A host that answers with an empty string is treated like one that has no answer. Otherwise the
  // page would get an empty path as if it were a folder.
  app_->host.folders[UserFolder::kPictures] = "";
  EXPECT_EQ(call("path.folder", {{"folder", "picture"}}),
            Reply(std::unexpected("the picture folder is not set")));
}

TEST_F(PageInterface, PathComputationsCheckTheirArguments) {
  EXPECT_EQ(ok("path.join", {{"paths", {"a", "b/../c"}}}), R"("a/c")");
  EXPECT_EQ(ok("path.normalize", {{"path", "/a/../../b"}}), R"("/b")");
  EXPECT_EQ(ok("path.basename", {{"path", "/x/y.txt"}, {"ext", ".txt"}}), R"("y")");
  EXPECT_EQ(ok("path.is_absolute", {{"path", "x"}}), "false");
  // The base folder is not fixed by this test, so only the leading slash and the last segment are
  // checked.
  const Reply resolved = call("path.resolve", {{"paths", {"a"}}});
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(resolved->get<std::string>().starts_with("/"));
  EXPECT_TRUE(resolved->get<std::string>().ends_with("/a"));

  // The length is given because a string built from the literal alone would end at the NUL and
  // hold just "a".
  const std::string nul("a\0/b", 4);
  // Covers a NUL in a single path and inside a list, a string where a list is expected, a number
  // among the segments and a missing path.
  for (const auto& [name, args] : std::initializer_list<std::pair<std::string, Json>>{
           {"path.normalize", {{"path", nul}}},
           {"path.dirname", {{"path", nul}}},
           {"path.join", {{"paths", {"a", nul}}}},
           {"path.resolve", {{"paths", {nul}}}},
           {"path.join", {{"paths", "a"}}},
           {"path.join", {{"paths", {"a", 1}}}},
           {"path.extname", Json::object()},
       }) {
    EXPECT_FALSE(call(name, args)) << name << " " << args.dump();
  }
}

TEST_F(PageInterface, WebViewQueries) {
  EXPECT_EQ(
      ok("webview.list"),
      R"([{"label":"main","windowLabel":"main"},{"label":"private-1","windowLabel":"private-1"}])");
  // No label is passed, so the calling web view, "main", is the one measured.
  EXPECT_EQ(ok("webview.size"), R"({"height":1600,"width":2560})");
  EXPECT_EQ(ok("webview.position", {{"label", "main"}}), R"({"x":0,"y":0})");
  EXPECT_EQ(call("webview.size", {{"label", "nobody"}}),
            Reply(std::unexpected("webview not found")));
  // A label of the wrong type is an error; it must not fall back to the calling web view.
  EXPECT_FALSE(call("webview.size", {{"label", 3}}));
}

TEST_F(PageInterface, WithoutAShellTheQueriesFailInsteadOfGuessing) {
  // The calls now carry a null app. The shared arguments below give each operation the folder or
  // id it reads, so a missing argument is not what makes it fail. The version still answers
  // because it needs no shell.
  app_ = nullptr;
  for (const char* name : {"webview.list", "path.folder", "image.size", "resources.release"}) {
    EXPECT_FALSE(call(name, {{"folder", "home"}, {"rid", 1}})) << name;
  }
  EXPECT_EQ(ok("app.version"), R"("1.0.0")");
}

TEST(Base64, RoundTripsAndRejectsWhatNoEncoderWrites) {
  // Lengths 0 to 7 meet each remainder modulo 3 at least twice, which covers no padding, "==" and
  // "=". The bytes start at 250 and wrap, so the seventh is 256 - 256 = 0.
  for (std::size_t n = 0; n < 8; ++n) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(250 + i));
    const std::string text = page_interface::base64_encode(bytes);
    EXPECT_EQ(page_interface::base64_decode(text), bytes) << text;
    if (text.ends_with('=')) {
      // Unpadded forms decode the same.
      const std::string unpadded = text.substr(0, text.find('='));
      EXPECT_EQ(page_interface::base64_decode(unpadded), bytes);
    }
  }
  EXPECT_EQ(page_interface::base64_encode(std::vector<std::uint8_t>{'M', 'a', 'n'}), "TWFu");
  // Besides bad lengths and misplaced padding, the list holds texts whose unused bits are not
  // zero. In "TWF=" the F is 5, binary 000101, and its last two bits belong to no byte; in "TR=="
  // the R is 17, binary 010001, with four such bits. Accepting them would let several texts decode
  // to the same bytes.
  for (const char* bad : {"A", "A===", "=AAA", "AA=A", "TWF=", "TW==x", "TWFu\n", "TR=="}) {
    EXPECT_EQ(page_interface::base64_decode(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quillet
