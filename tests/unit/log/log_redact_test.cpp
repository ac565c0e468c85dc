// Secrets in lines that libraries write into our log: user information in URLs and the values of
// credential fields are replaced, everything else is kept byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "log/redact.h"

namespace tidewell::log {
namespace {

struct RedactCase {
  const char* name;
  std::string line;
  std::string redacted;
};

TEST(LogRedact, Lines) {
  const RedactCase cases[] = {
      // libproxy's line through GIO's proxy resolver, as it reached the log.
      {"proxy url with password",
       "px_manager_get_proxies_sync: Proxy[0] = http://alice:s3cr3t-proxy-pass@127.0.0.1:3128",
       "px_manager_get_proxies_sync: Proxy[0] = http://<redacted>@127.0.0.1:3128"},
      {"user name alone", "GET https://alice@example.com/x", "GET https://<redacted>@example.com/x"},
      {"at sign in the path is not user information", "https://example.com/u/@alice and more",
       "https://example.com/u/@alice and more"},
      {"at sign in the query is not user information", "https://example.com/?to=a@b.c",
       "https://example.com/?to=a@b.c"},
      {"last at sign ends the user information", "socks5://a@b:c@proxy:1080/", "socks5://<redacted>@proxy:1080/"},
      {"several urls", "from http://u:p@one/ to 'https://v:q@two' done",
       "from http://<redacted>@one/ to 'https://<redacted>@two' done"},
      {"url in quotes ends at the quote", "\"http://host\" and alice@example.com",
       "\"http://host\" and alice@example.com"},
      {"no scheme before the marker", "://u:p@host", "://u:p@host"},
      {"plain line unchanged", "Unable to connect: Connection refused (os error 111)",
       "Unable to connect: Connection refused (os error 111)"},
      {"empty", "", ""},
      {"password field", "login user=ada password=hunter2 done", "login user=ada password=<redacted> done"},
      {"field name ends with a credential word", "proxy_password=x&client_secret=y&id=3",
       "proxy_password=<redacted>&client_secret=<redacted>&id=3"},
      {"query parameter of a url", "https://example.com/cb?code=1&access_token=abc.def#x",
       "https://example.com/cb?code=1&access_token=<redacted>#x"},
      {"json member", R"({"refresh_token": "r-1", "title": "A"})", R"({"refresh_token": "<redacted>", "title": "A"})"},
      {"colon separated", "Password: swordfish", "Password: <redacted>"},
      {"authorization header takes the rest of the line", "> Proxy-Authorization: Basic YWxpY2U6czNjcjN0\nnext",
       "> Proxy-Authorization: <redacted>\nnext"},
      {"cookie header", "Set-Cookie: session=abc; Path=/; Secure", "Set-Cookie: <redacted>"},
      {"word that only contains a credential word", "tokenizer=fast passwords: 3", "tokenizer=fast passwords: 3"},
      {"credential word without a value", "no token here, secret: ", "no token here, secret: "},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.line), c.redacted) << c.name;
}

}  // namespace
}  // namespace tidewell::log
