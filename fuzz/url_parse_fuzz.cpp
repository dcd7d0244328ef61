// Fuzz target: any input parses without crashing, with and without a base, and a parsed URL's
// serialization parses back to itself; state overrides on parsed URLs do not crash either.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace {

void check_idempotent(const url::Url& parsed) {
  const std::string href = url::serialize(parsed);
  const auto reparsed = url::parse(href);
  if (!reparsed) {
    std::fprintf(stderr, "serialization does not parse: %s (%.*s)\n", href.c_str(),
                 static_cast<int>(reparsed.error().message.size()),
                 reparsed.error().message.data());
    std::abort();
  }
  const std::string again = url::serialize(*reparsed);
  if (again != href) {
    std::fprintf(stderr, "not idempotent:\n  %s\n  %s\n", href.c_str(), again.c_str());
    std::abort();
  }
  // The origin and the getters must not trip over anything the parser produced.
  (void)url::serialize_origin(url::origin_of(parsed));
  (void)parsed.host_text();
}

const url::Url& base_url() {
  static const url::Url base =
      *url::parse("https://user:pass@quillet.kelbo.example:8443/a/b/c?q#f");
  return base;
}

const url::Url& file_base_url() {
  static const url::Url base = *url::parse("file:///C:/dir/file");
  return base;
}

const url::Url& non_special_base_url() {
  static const url::Url base = *url::parse("sc://u@h:1/p?q#f");
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto parsed = url::parse(input)) check_idempotent(*parsed);
  if (auto parsed = url::parse(input, &base_url())) check_idempotent(*parsed);
  if (auto parsed = url::parse(input, &file_base_url())) check_idempotent(*parsed);
  (void)url::parse_host(input);
  (void)url::parse_host(input, true);
  // The setters' path: a state override on a copy of each base. A setter's result need not
  // round-trip, so only memory and undefined-behaviour errors count here.
  for (const auto state :
       {url::State::SchemeStart, url::State::Host, url::State::Hostname, url::State::Port,
        url::State::PathStart, url::State::Query, url::State::Fragment}) {
    for (const url::Url* base : {&base_url(), &file_base_url(), &non_special_base_url()}) {
      url::Url copy = *base;
      (void)url::basic_parse(input, copy, state);
      (void)url::serialize(copy);
    }
  }
  return 0;
}
