// Addresses of the HTTP commands as they are requested: one encoding for every part, and the
// addresses libcurl would not request.
#include "net/addresses.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WebAddress, EveryPartIsPercentEncodedOneWay)
{
    const struct
    {
        const char16_t *given;
        const char *encoded;
    } cases[] = {
        {u"http://h/a b/\u010D\u0159.txt?q=\u010D \u0159&r=1+2#k \u0159",
         "http://h/a%20b/%C4%8D%C5%99.txt?q=%C4%8D%20%C5%99&r=1+2#k%20%C5%99"},
        {u"https://h:8443/a%20b/%c4%8d?x=%C4%8D", "https://h:8443/a%20b/%c4%8d?x=%C4%8D"},
        {u"http://h/100%?p=%%2&q=%4", "http://h/100%25?p=%25%252&q=%254"},
        {u"http://h/\"<>\\^`{|}\t\u007F", "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D%09%7F"},
        {u"http://h/:@!$&'()*+,;=[]~-._", "http://h/:@!$&'()*+,;=[]~-._"},
        {u"http://u\u017E:p \u0159@h\u00E1j.cz:80/", "http://u%C5%BE:p%20%C5%99@xn--hj-mia.cz:80/"},
        {u"http://[::1]:8080/\u00E1", "http://[::1]:8080/%C3%A1"},
        {u"h/\u00E1 x", "h/%C3%A1%20x"},
        {u"HTTP://H?a", "HTTP://H?a"},
    };
    for (const auto &c : cases) {
        const net::WebAddress address = net::encodeWebAddress(QString::fromUtf16(c.given));
        EXPECT_TRUE(address.ok()) << c.encoded << ": " << address.Refusal.toStdString();
        EXPECT_EQ(address.Encoded.toStdString(), std::string(c.encoded));
    }
}

TEST(WebAddress, AnAddressThatCannotBeRequestedIsRefusedWithTheReason)
{
    const struct
    {
        const char *given;
        const char *reason;
    } cases[] = {
        {"http://ex ample.cz/a", "Bad hostname"},
        {"http://:80/a", "No host part in the URL"},
        {"ftp://h/a", "Unsupported URL scheme"},
        {"file:///etc/passwd", "Unsupported URL scheme"},
        {"http://h:99999/a", "Port number was not a decimal number between 0 and 65535"},
        {"", "No host part in the URL"},
    };
    for (const auto &c : cases) {
        const net::WebAddress address = net::encodeWebAddress(QString::fromUtf8(c.given));
        EXPECT_FALSE(address.ok()) << c.given;
        EXPECT_EQ(address.Refusal.toStdString(), std::string(c.reason)) << c.given;
        EXPECT_TRUE(address.Encoded.isEmpty()) << c.given;
    }
}

} // namespace
