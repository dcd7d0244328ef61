// The host serializer, appending to a buffer the URL serializer already holds.
#pragma once

#include <string>

#include "url/url.hpp"

namespace url::detail {

// https://url.spec.whatwg.org/#concept-host-serializer
void append_serialized_host(std::string& output, const Host& host);

}  // namespace url::detail
