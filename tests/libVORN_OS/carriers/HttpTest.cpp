/*
 * Plays a browser against a port's HTTP side: a request goes in over TCP, the port reads it as
 * lines of commands, and what the port writes comes back as an HTML page. visit() runs a whole
 * exchange on one thread, sending the request and ending the browser's side before the port opens.
 * The tests then compare the commands, the page or the part of it after the "<pre>" mark.
 */
#include "libVORN_OS/connection/Peers.h"
#include "support/Capture.h"

#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/Text.h>

#include <gmock/gmock.h>

namespace vorn::test {
namespace {

using os::impl::concat;

std::string get(std::string_view url) { return concat("GET ", url, " HTTP/1.1\r\nHost: robot\r\n\r\n"); }

// The length is given apart from the body, so that a test can announce too much, too little or a
// negative number.
std::string post(std::string_view body, std::string_view length) {
    return concat("POST / HTTP/1.1\r\nContent-Length: ", length,
                  "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n", body);
}

std::string post(std::string_view body) { return post(body, concat(body.size())); }

struct Visit {
    /// The lines that the port reads, each followed by a bar.
    std::string commands;
    std::string page;
};

/// A request to a port that writes `output` and reads for as long as its connection lasts.
Visit visit(const std::string& request, std::string_view output = {}, std::string_view portName = "/b") {
    const Receiver port;
    port.peer.send(request);
    port.peer.finishSending();
    Visit result;
    // A request that is refused leaves the commands empty.
    if (port.protocol->open(portName)) {
        EXPECT_EQ(port.protocol->getRoute().toString(), concat("web->http->", portName));
        // The output goes out before the loop, which ends with the connection and leaves no later
        // chance to write.
        port.protocol->getOutputStream().write(output);
        while (port.protocol->checkStreams()) {
            // The last pass finds no more text and still adds its bar, so the expected commands
            // end in two bars.
            result.commands += port.protocol->beginRead().expectText('\n') + '|';
        }
    }
    result.page = port.finish();
    return result;
}

// Skips the 6 characters of the mark itself, which the page has to contain.
std::string outputPart(const Visit& visit) { return visit.page.substr(visit.page.find("<pre>\n") + 6); }

TEST(Http, ServesThePageAndEscapesTheNameAndTheData) {
    os::impl::NameConfig config;
    // The link to all ports is built from this saved address, so it must be on file before the
    // visit.
    config.setAddress({"10.0.0.1", 10000});
    ASSERT_TRUE(config.toFile());
    EXPECT_EQ(visit(get("/data=%22%3E%3Cb%3E%26"), "unfinished", "/<i>").page,
              "HTTP/1.1 200 OK\nContent-Type: text/html\n\n"
              "<html><body bgcolor='#ffffcc'><h1>vorn port /&lt;i&gt;</h1>\n"
              "<p>(<a href=\"http://10.0.0.1:10000/data=list\">All ports</a>)&nbsp;&nbsp;\n"
              "(<a href=\"http://127.0.0.1:10002/\">connections</a>)&nbsp;&nbsp;\n"
              "(<a href=\"http://127.0.0.1:10002/data=help\">help</a>)&nbsp;&nbsp;\n"
              "(<a href=\"http://127.0.0.1:10002/r\">read</a>)&nbsp;&nbsp;\n"
              "</p>\n<p>\n<form method=\"post\" action=\"http://127.0.0.1:10002\">"
              "<input type=text name=data value=\"&quot;&gt;&lt;b&gt;&amp;\">"
              "<input type=submit value=\"send data\"></form></p>\n<pre>\nunfinished\n\n");
}

TEST(Http, TurnsARequestIntoCommandsThatEnd) {
    // Accepted requests end in q lines. A backslash at the end of the data swallows the line break
    // and joins the first q to it, and the other two still end the connection. "$portname" is
    // replaced by the form's field of that name, and "$unset" by nothing. With 7 announced, just
    // "data=12" is read of the body. A body without the form's content type is ignored, so "/h"
    // counts.
    const std::pair<std::string, std::string> cases[] = {
        {get("/"), "*|q|q|q||"},
        {get("/h"), "h|q|q|q||"},
        {get("/data=list"), "d|list|q|q|q||"},
        {get("/?data=1+2&cmd=a,b"), "a|b|q|q|q||"},
        {get("/d,1+2"), "d|1 2|q|q|q||"},
        {post("data=+query+%24portname+%24unset%21&portname=%2Fa"), "d| query /a !|q|q|q||"},
        {post("data=joined%5C"), "d|joinedq|q|q||"},
        {post("data=12345", "7"), "d|12|q|q|q||"},
        {post("data=1", "-6"), "*|q|q|q||"},
        {post("data=" + std::string(3000, 'x')), "d|" + std::string(3000, 'x') + "|q|q|q||"},
        {"POST /h HTTP/1.1\r\nContent-Length: 6\r\n\r\ndata=1", "h|q|q|q||"},
        // The browser leaves before its request is complete.
        {post("data=1", "2147483647"), ""},
        {"GET /data=1 HTTP/1.1\r\nHost: ro", ""},
    };
    for (const auto& [request, commands] : cases) {
        EXPECT_EQ(visit(request).commands, commands) << request;
    }
}

TEST(Http, ABodyShorterThanAnnouncedIsServedOnceTheBrowserHasSentAll) {
    // 8 bytes come where 100 were announced. visit() has closed the sending side, so the port sees
    // that no more will follow and serves what it has.
    const Visit visited = visit(post("data=1+2", "100"), "d\r\n");
    EXPECT_EQ(visited.commands, "d|1 2|q|q|q||");
    EXPECT_THAT(visited.page, testing::StartsWith("HTTP/1.1 200 OK\n"));
    EXPECT_THAT(visited.page, testing::EndsWith("<pre>\nd\n\n\n"));
}

TEST(Http, AFormThatStallsIsCutOffWithALineInTheLog) {
    const Receiver port;
    // The sending side stays open here, so the port cannot see an end and has to give up by the
    // clock. The test therefore takes about 3 s of real time.
    port.peer.send(post("data=1", "100"));
    const std::string log = stderrOf([&] { EXPECT_FALSE(port.protocol->open("/b")); });
    EXPECT_EQ(log, concat("vorn: Dropped the connection from tcp://127.0.0.1:", port.peer.getLocalPort(),
                          ": the form it posted came slower than 1024 bytes in 3 s\n"));
}

TEST(Http, TurnsOutputIntoHtml) {
    // Short names are padded to a column, long ones get a single space. Registrations that contain
    // "/quit" or are of type mcast are left out. A line marked with "+" or a bracketed word turns
    // into a form, with an input for each "$" name.
    const std::pair<std::string, std::string> cases[] = {
        {"1 \"<script>&\"\r\n", "1 \"&lt;script&gt;&amp;\"\n"},
        {"registration name /a ip 10.0.0.2 port 7 type tcp\n",
         "<a href=\"http://10.0.0.2:7\">/a</A> " + std::string(28, ' ') + "(tcp://10.0.0.2:7)\n"},
        {"registration name /<" + std::string(40, 'a') + " ip \"><b port 7 type tcp\n",
         "<a href=\"http://&quot;&gt;&lt;b:7\">/&lt;" + std::string(40, 'a') + "</A> (tcp://\"&gt;&lt;b:7)\n"},
        {"registration name /a/quit ip h port 7 type tcp\nregistration name /m ip h port 7 type mcast\n", ""},
        {"+ route $a $b_2\n",
         "<p><form method=post><input type=hidden name=data value=\"  route $a $b_2\">  route $a $b_2"
         "\n    a <input type=text name=a size=5 value=\"\">\n    b_2 <input type=text name=b_2 size=5 value=\"\">"
         "<input type=submit value=\"go\"></form></p>\n"},
        {"\"[set] <x>\"\n", "<p><form method=post><input type=hidden name=data value=\" [set] &lt;x&gt; \">"
                            " [set] &lt;x&gt; <input type=submit value=\"go\"></form></p>\n"},
    };
    for (const auto& [output, html] : cases) {
        EXPECT_EQ(outputPart(visit(get("/"), output)), html + "\n\n");
    }
    // In reading mode the "do", "D" and "q" lines steer the page and are not shown. The two blank
    // line ends of the other pages are missing as well.
    EXPECT_EQ(outputPart(visit(get("/r"), "do\r\n1 2\r\nD\r\n<3\r\nq\r\n")), "Reading data from port...\n1 2\n&lt;3\n");
}

} // namespace
} // namespace vorn::test
