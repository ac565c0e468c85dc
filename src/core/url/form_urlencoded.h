#pragma once
// application/x-www-form-urlencoded, the query format of HTML forms and of URLSearchParams.
//
// The service reads query pairs with these rules, so the shell must write and read them the same
// way: "+" is a space, every byte outside ASCII letters, digits and "*-._" is percent-encoded on
// output, and percent-escapes that do not form UTF-8 decode to U+FFFD.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidewell::url {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Splits on "&", drops empty pieces, splits each piece at its first "=", then turns "+" into a
// space and decodes percent-escapes in both halves. The result is valid UTF-8.
QueryPairs form_urlencoded_parse(std::string_view input);

// Joins the pairs as "name=value" with "&". Names and values are UTF-8; bytes that are not
// valid UTF-8 are written as U+FFFD so that the output always parses back to the same pairs.
std::string form_urlencoded_serialize(const QueryPairs& pairs);

// Appends one name or value in the serialiser's encoding.
void form_urlencoded_append(std::string& out, std::string_view text);

}  // namespace tidewell::url
