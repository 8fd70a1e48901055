// `orvpcm report` on small dump directories, its page read back as text: what it holds, what it
// escapes, what it lists as not read and what it refuses. (Its behaviour in a browser is tested
// by browser/ReportBrowserTest.js.)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <regex>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "SecondUser.h"
#include "ToolTestSupport.h"
#include "write/HtmlText.h"

using orvpcm_test::runTool;
using orvpcm_test::ToolRun;

namespace {

// Each test builds a small tree of dumps in a fresh directory, runs the report command there as a
// user would and searches the written page as one string. The fixture supplies the tree and the
// helpers, and a test adds its own odd entries before the run. Expected audio comes from the
// tool's own wav command, so the two commands are held to the same bytes. The refusal tests at the
// end reuse the fixture, but compare the tree before and after instead of reading a page.
constexpr int kRateHz = 16000;
// Used twice: to place the silence in the hal dump, at frame 0.3 * 16000 = 4800, and to check the
// time the page's button seeks to.
constexpr double kDropoutSeconds = 0.3;

// Noise, low-passed a little, as the same on every platform: a steady tone would match itself a
// period later, and compare refuses such an alignment.
std::string stereoNoise(size_t frames, size_t silentFrom = 0, size_t silentFrames = 0) {
    std::vector<int16_t> mono;
    uint32_t state = 12345;
    double smooth = 0;
    for (size_t n = 0; n < frames; ++n) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state become a value from -1 up to just under 1: for state >> 8 =
        // 8388608 it is 0.5 * 2 - 1 = 0.
        const double white = static_cast<double>(state >> 8) / (1u << 24) * 2 - 1;
        // The weights add up to 1, so the running average cannot leave the range of the noise it
        // smooths.
        smooth = 0.9 * smooth + 0.1 * white;
        mono.push_back(static_cast<int16_t>(std::lround(smooth * 1.5 * 32767)));
    }
    std::vector<int16_t> samples;
    for (size_t n = 0; n < frames; ++n) {
        // The noise is generated in full first and the silence laid over it, so two dumps of the
        // same length differ only inside the gap. With the default of no silent frames the
        // condition is never true.
        const bool silent = n >= silentFrom && n < silentFrom + silentFrames;
        samples.push_back(silent ? int16_t{0} : mono[n]);
        samples.push_back(silent ? int16_t{0} : mono[n]);
    }
    return orvpcm_test::pcm16Bytes(samples);
}

// Steps on by one character after a match, so overlapping matches would count too: "aa" is found
// twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++found;
    }
    return found;
}

// A dump directory: one stream at track and hal (hal with a 20 ms dropout), a record dump with
// its marker, and an AP-call directory's marker.
class Report : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = orvpcm_test::freshTestDir();
        orvpcm_test::makeDir(mDir + "/dumps");
        orvpcm_test::makeDir(mDir + "/dumps/rec_1");
        orvpcm_test::makeDir(mDir + "/dumps/apcall_2");
        write("dumps/playback_track_x_16000hz_16bit_2ch.pcm", stereoNoise(kRateHz));
        // 320 frames at 16000 Hz are the 20 ms of the dropout. Everything else equals the track
        // dump, which lets the two be aligned and the gap be recognised as new at hal.
        write("dumps/playback_hal_x_16000hz_16bit_2ch.pcm",
              stereoNoise(kRateHz, static_cast<size_t>(kDropoutSeconds * kRateHz), 320));
        write("dumps/rec_1/record_proxy_mic_16000hz_16bit_1ch.pcm",
              orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.25, 300, kRateHz, 8000)));
        write("dumps/rec_1/timestamp_2026-12-24-04-12-01.log", "");
        write("dumps/apcall_2/timestamp_2026-12-24-04-13-05.log", "");
    }

    // Takes a path relative to the test's directory. Inside the fixture this name hides the POSIX
    // call, which therefore has to be written with a leading :: where it is needed.
    void write(const std::string& name, const std::string& bytes) {
        orvpcm_test::writeBytes(mDir + "/" + name, bytes);
    }

    // Runs with the test's directory as the working directory, so inputs can be given as "dumps"
    // and the page shows short paths that the tests can spell out.
    ToolRun report(std::vector<std::string> args) {
        args.insert(args.begin(), "report");
        return runTool(args, mDir);
    }

    std::string page(const std::string& name = "out.html") {
        return orvpcm_test::readBytes(mDir + "/" + name);
    }

    // The WAV file `orvpcm wav` makes of @p dump.
    std::string wavOf(const std::string& dump) {
        // The WAV files go beside the dumps, not among them, so that they do not become entries of
        // the directory being reported.
        if (!orvpcm_test::exists(mDir + "/wav")) orvpcm_test::makeDir(mDir + "/wav");
        const ToolRun run = runTool({"wav", "--force", "-o", mDir + "/wav", dump}, mDir);
        EXPECT_EQ(0, run.exitCode) << run.err;
        // Takes the name after the last slash and swaps the four characters of ".pcm":
        // "dumps/rec_1/a.pcm" gives "wav/a.wav". Without a slash, npos + 1 wraps to 0 and the
        // whole name is kept.
        const std::string base = dump.substr(dump.rfind('/') + 1);
        return orvpcm_test::readBytes(mDir + "/wav/" + base.substr(0, base.size() - 4) + ".wav");
    }

    std::string mDir;
};

// Follows one dropout through the page: from its button to the close-up the button names, and to
// the player it seeks in. Track and hal count as one stream and the record dump as the other; the
// AP-call directory adds only its marker's time.
TEST_F(Report, PageHoldsEveryStreamComparedWithPlayersAndEvents) {
    const ToolRun run = report({"dumps", "-o", "out.html"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("report: out.html (3 dumps in 2 streams)\n", run.out);
    const std::string html = page();

    // The header: inputs, the markers' span, totals and the version.
    EXPECT_NE(std::string::npos, html.find("2026-12-24 04:12:01 (rec_1)"));
    EXPECT_NE(std::string::npos, html.find("2026-12-24 04:13:05 (apcall_2)"));
    EXPECT_NE(std::string::npos, html.find("3 dump files in 2 streams"));
    // The version is printed with a newline, which is cut off so that the closing tag can follow
    // directly.
    const std::string version = runTool({"--version"}).out;
    EXPECT_NE(std::string::npos, html.find(version.substr(0, version.size() - 1) + "</dd>"));

    // The compare table's rows, with the dropout found new at hal, and its button.
    EXPECT_NE(std::string::npos, html.find("<th scope=\"row\">track</th>"));
    EXPECT_NE(std::string::npos, html.find("<th scope=\"row\">hal</th>"));
    // Matches only a dropout that is marked new at hal. The three captures are the player's id,
    // the time in seconds and the close-up's id, all checked further down.
    const std::regex button(
            "<button type=\"button\" class=\"seek\" data-audio=\"(a[0-9]+)\" "
            "data-seek=\"([0-9.]+)\" data-point=\"hal\" data-kind=\"dropout\" data-new=\"1\" "
            "data-zoom=\"(z[0-9]+)\"");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(html, found, button)) << "no new dropout at hal";
    // The tolerance of 2 ms is 32 frames at this rate.
    EXPECT_NEAR(kDropoutSeconds, std::stod(found[2]), 0.002);
    EXPECT_NE(std::string::npos,
              html.find("<figure class=\"zoom\" id=\"" + found[3].str() +
                        "\" hidden><img src=\"data:image/png;base64,iVBORw0KGgo"));

    // Each player holds the very WAV file `orvpcm wav` writes, and the button names hal's.
    for (const std::string dump : {"dumps/playback_track_x_16000hz_16bit_2ch.pcm",
                                   "dumps/playback_hal_x_16000hz_16bit_2ch.pcm",
                                   "dumps/rec_1/record_proxy_mic_16000hz_16bit_1ch.pcm"}) {
        // Searching onwards from the player's own data-dump attribute ties the source that follows
        // to this dump and not to another player.
        const std::string source = "data-dump=\"" + dump + "\" aria-label=";
        const size_t at = html.find(source);
        ASSERT_NE(std::string::npos, at) << dump;
        const size_t src = html.find("src=\"", at);
        // (Compared as a whole: a difference would print the whole page.)
        EXPECT_TRUE("data:audio/wav;base64," + orvpcm::base64(wavOf(dump)) ==
                    html.substr(src + 5, html.find('"', src + 5) - src - 5))
                << dump;
    }
    // The id in the button must stand right before hal's path, so pressing it cannot start the
    // track's player.
    EXPECT_NE(std::string::npos,
              html.find("id=\"" + found[1].str() +
                        "\" data-dump=\"dumps/playback_hal_x_16000hz_16bit_2ch.pcm\""));

    // Every picture is inline PNG; nothing comes from elsewhere, and the page says so.
    EXPECT_EQ(count(html, "<img "), count(html, "<img src=\"data:image/png;base64,iVBORw0KGgo"));
    EXPECT_GE(count(html, "<img "), 3u);  // the compare picture and a close-up per channel
    // Counts are never negative, so a sum of zero means that none of the three occurs.
    EXPECT_EQ(0u, count(html, "http:") + count(html, "https:") + count(html, "file:"));
    // The policy makes the browser enforce the same rule: nothing loads unless listed, and images
    // and media may come only from data: URLs.
    EXPECT_NE(std::string::npos, html.find("content=\"default-src 'none'; img-src data:; "
                                           "media-src data:;"));
}

// The same command is run twice, first with its output captured, where stderr must stay empty,
// then on a terminal, where the progress lines must appear.
TEST_F(Report, ShowsEachFileOnATerminalAndNothingElsewhere) {
    const ToolRun quiet = report({"dumps", "-o", "quiet.html"});
    ASSERT_EQ(0, quiet.exitCode) << quiet.err;
    EXPECT_EQ("", quiet.err);
    const ToolRun run = orvpcm_test::runToolOnTerminal({"report", "dumps", "-o", "out.html"}, mDir);
    ASSERT_EQ(0, run.exitCode) << run.out;
    for (const char* step : {"reading 1/3 dumps/playback_track_x_16000hz_16bit_2ch.pcm",
                             "reading 2/3 dumps/playback_hal_x_16000hz_16bit_2ch.pcm",
                             "comparing 2/3 2 points of playback",
                             "reading 3/3 dumps/rec_1/record_proxy_mic_16000hz_16bit_1ch.pcm",
                             "writing 1/3 dumps/playback_track_x_16000hz_16bit_2ch.pcm",
                             "writing 3/3 dumps/rec_1/record_proxy_mic_16000hz_16bit_1ch.pcm"}) {
        // Each step is drawn by returning to the start of the line and clearing it to the end.
        // "\033" takes three octal digits at most, so the K after the bracket and the text behind
        // it stay separate characters.
        EXPECT_NE(std::string::npos, run.out.find(std::string("\r\033[Korvpcm report: ") + step))
                << step << " in " << run.out;
    }
    // Each line overwrites the one before; the last is cleared before the summary.
    EXPECT_NE(std::string::npos, run.out.find("\r\033[Kreport: out.html (3 dumps in 2 streams)"))
            << run.out;
}

TEST_F(Report, NamesFromTheFileSystemAreText) {
    // A file name cannot contain a slash, so the markup here and in the next name uses tags that
    // need no closing tag. This name is a valid dump and reaches the players and tables; the next
    // is not a dump and reaches the list of entries not read.
    const std::string hostile =
            "playback_hal_<img src=x onerror=alert(1)>\x1b[2J\u202e_16000hz_16bit_1ch.pcm";
    write("dumps/" + hostile,
          orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.5, 440, kRateHz, 1600)));
    write("dumps/\"><svg onload=alert(2)>\xff.txt", "notes");
    const ToolRun run = report({"dumps", "-o", "out.html"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::string html = page();
    EXPECT_EQ(std::string::npos, html.find("<img src=x"));
    EXPECT_EQ(std::string::npos, html.find("<svg"));
    EXPECT_EQ(std::string::npos, html.find('\x1b'));
    EXPECT_EQ(std::string::npos, html.find('\xff'));
    EXPECT_EQ(std::string::npos, html.find("\u202e"));
    EXPECT_EQ(1u, count(html, "<script"));  // the page's own
    // Two escapings show in one name: control and direction characters are spelled with a
    // backslash, and the angle brackets become entities.
    EXPECT_NE(std::string::npos,
              html.find("playback_hal_&lt;img src=x onerror=alert(1)&gt;\\x1b[2J\\u202e_16000hz_"
                        "16bit_1ch.pcm"));
    EXPECT_NE(std::string::npos, html.find("&quot;&gt;&lt;svg onload=alert(2)&gt;\\xff.txt"));
}

TEST_F(Report, EntriesNotReadAreListedWithTheReason) {
    write("dumps/notes.txt", "not a dump");
    write("dumps/debug_thread_tap.pcm", std::string(64, '\0'));
    // 800 stereo frames are 3200 bytes; the three added bytes do not fill a 4-byte frame. This
    // entry is read in part, yet counts among the eight.
    write("dumps/playback_hal_odd: x_16000hz_16bit_2ch.pcm", stereoNoise(800) + "xyz");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // report that treated it as a plain file would hang.
    ASSERT_EQ(0, mkfifo((mDir + "/dumps/playback_hal_f_16000hz_16bit_2ch.pcm").c_str(), 0600));
    orvpcm_test::makeDir(mDir + "/dumps/other");
    write("dumps/rec_1/mic.wav", "RIFF");
    // Links anyone could plant: to a private file, and to a directory of dumps elsewhere.
    write("secret", std::string(4000, 'S'));
    // The link's name is a well-formed dump name, so being a link is the only thing that keeps it
    // out.
    ASSERT_EQ(0, symlink((mDir + "/secret").c_str(),
                         (mDir + "/dumps/playback_hal_key_16000hz_16bit_1ch.pcm").c_str()));
    orvpcm_test::makeDir(mDir + "/elsewhere");
    write("elsewhere/record_proxy_far_16000hz_16bit_1ch.pcm", std::string(4000, 'F'));
    ASSERT_EQ(0, symlink((mDir + "/elsewhere").c_str(), (mDir + "/dumps/rec_9").c_str()));
    const ToolRun run = report({"dumps", "-o", "out.html"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find(", 8 not read or read in part)")) << run.out;
    const std::string html = page();
    EXPECT_NE(std::string::npos,
              html.find("<a href=\"#not-read\">8 files not read, or read in part</a>"));
    EXPECT_NE(std::string::npos,
              html.find("<li><a href=\"#not-read\">Not read, or read in part</a></li>"));
    // The rows are searched from this section on, so a path that also appears elsewhere in the
    // page does not count.
    const size_t section = html.find("<section id=\"not-read\"");
    ASSERT_NE(std::string::npos, section);
    const std::pair<const char*, const char*> expected[] = {
            {"dumps/notes.txt", "not a dump file (no .pcm name)"},
            {"dumps/rec_1/mic.wav", "not a dump file (no .pcm name)"},
            {"dumps/other", "not a dump file (a directory)"},
            {"dumps/playback_hal_f_16000hz_16bit_2ch.pcm", "named like a dump but a FIFO"},
            {"dumps/playback_hal_key_16000hz_16bit_1ch.pcm",
             "a symbolic link; a report does not follow links it finds"},
            {"dumps/rec_9", "a symbolic link; a report does not follow links it finds"},
            {"dumps/debug_thread_tap.pcm",
             "the name does not give the sample rate, the encoding and the channel count"},
            {"dumps/playback_hal_odd: x_16000hz_16bit_2ch.pcm",
             "ends with 3 bytes of a partial frame (a frame is 4 bytes); dropped"},
    };
    for (const auto& [entry, reason] : expected) {
        const std::string row = "<tr><td class=\"path\">" + std::string(entry) + "</td><td>";
        const size_t at = html.find(row, section);
        ASSERT_NE(std::string::npos, at) << entry;
        // The reason must begin exactly where the cell's text begins, which makes the difference
        // 0. A reason that is not found gives npos and fails as well. Text may follow it in the
        // cell.
        EXPECT_EQ(0u, html.find(reason, at + row.size()) - (at + row.size())) << entry;
    }
    // Nothing of what the links name is in the page.
    EXPECT_EQ(std::string::npos, html.find("playback_hal_key_16000hz_16bit_1ch.pcm\" aria-label"));
    EXPECT_EQ(std::string::npos, html.find("record_proxy_far"));
    // 300 is a multiple of 3, so the encoding has no padding. Equal bytes encode alike at any
    // offset, so the pattern would match wherever the file's bytes began within an audio source.
    EXPECT_EQ(std::string::npos, html.find(orvpcm::base64(std::string(300, 'S'))));
    // The partial dump is still reported, its whole frames played.
    EXPECT_NE(std::string::npos,
              html.find("data-dump=\"dumps/playback_hal_odd: x_16000hz_16bit_2ch.pcm\""));
}

TEST_F(Report, LongEventListsAreCutAndCounted) {
    // 600 dropouts of 2.5 ms, one every 25 ms.
    std::vector<int16_t> samples = orvpcm_test::sine16(0.25, 440, kRateHz, 15 * kRateHz);
    for (size_t n = 0; n < samples.size(); ++n) {
        // The last 40 of every 400 samples are silenced: 240000 / 400 = 600 gaps of 40 / 16000 s.
        if (n % 400 >= 360) samples[n] = 0;
    }
    orvpcm_test::makeDir(mDir + "/many");
    write("many/playback_hal_m_16000hz_16bit_1ch.pcm", orvpcm_test::pcm16Bytes(samples));
    const ToolRun run = report({"many", "-o", "out.html"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::string html = page();
    // The limits differ: 500 events get a button but only 120 a close-up. The remaining 100 are
    // given as a number, and the totals still say 600.
    EXPECT_EQ(500u, count(html, "<button type=\"button\" class=\"seek\""));
    EXPECT_EQ(120u, count(html, "<figure class=\"zoom\""));
    EXPECT_NE(std::string::npos, html.find("100 more events not listed"));
    EXPECT_NE(std::string::npos, html.find(" s</td><td class=\"num\">600</td></tr>"))
            << "the stats row counts them all";
    EXPECT_NE(std::string::npos, html.find("600 events, <span class=\"new\">0 new</span>"));
}

TEST_F(Report, AudioLogsAreKeptAsWrittenInCollapsedBlocks) {
    orvpcm_test::makeDir(mDir + "/snd");
    // A log line keeps its tab and backslash as they are, unlike a printed name, where both are
    // spelled out. Markup still becomes entities, and the bell byte is written as \x07.
    const std::string log =
            "12-24 04:12:01.662 D  AudioFlinger: a\tb \\ <tag> & done\n"
            "12-24 04:12:01.663 D  AudioFlinger: bell\x07\n";
    write("snd/audio_log_20261224041201.logs", log);
    write("secret", "private words");
    // Named like a log, so it would be embedded if links were followed.
    ASSERT_EQ(0, symlink((mDir + "/secret").c_str(),
                         (mDir + "/snd/audio_log_20261224041202.logs").c_str()));
    const ToolRun run = report({"dumps", "snd", "-o", "out.html"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::string html = page();
    EXPECT_NE(std::string::npos,
              html.find("<details><summary><span class=\"path\">snd/audio_log_20261224041201.logs"
                        "</span> (" +
                        std::to_string(log.size()) +
                        " bytes, 2 lines)</summary>\n<pre class=\"log\">"
                        "12-24 04:12:01.662 D  AudioFlinger: a\tb \\ &lt;tag&gt; &amp; done\n"
                        "12-24 04:12:01.663 D  AudioFlinger: bell\\x07\n</pre>"))
            << html.substr(html.find("<details>"), 400);
    EXPECT_EQ(std::string::npos, html.find("private words"));
    EXPECT_NE(std::string::npos,
              html.find("<tr><td class=\"path\">snd/audio_log_20261224041202.logs</td><td>a "
                        "symbolic link"));
}

TEST_F(Report, LinkedAudioLiesBesideThePage) {
    // The space and the # test the page's links: unescaped, the # would end the path and start a
    // fragment. The name also sorts before the mic dump, so it takes number 03.
    write("dumps/rec_1/record_proxy_a b#c_16000hz_16bit_1ch.pcm",
          orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.5, 440, kRateHz, 1600)));
    orvpcm_test::makeDir(mDir + "/out");
    const ToolRun run = report({"dumps", "--audio", "linked", "-o", "out/page.html"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::string html = page("out/page.html");
    EXPECT_EQ(std::string::npos, html.find("data:audio"));
    // The numbers follow the page's order of dumps: track is 01 and hal 02, although hal comes
    // first by name.
    const std::pair<const char*, const char*> linked[] = {
            {"page.01-playback_track_x_16000hz_16bit_2ch.wav",
             "dumps/playback_track_x_16000hz_16bit_2ch.pcm"},
            {"page.02-playback_hal_x_16000hz_16bit_2ch.wav",
             "dumps/playback_hal_x_16000hz_16bit_2ch.pcm"},
            {"page.03-record_proxy_a b#c_16000hz_16bit_1ch.wav",
             "dumps/rec_1/record_proxy_a b#c_16000hz_16bit_1ch.pcm"},
            {"page.04-record_proxy_mic_16000hz_16bit_1ch.wav",
             "dumps/rec_1/record_proxy_mic_16000hz_16bit_1ch.pcm"},
    };
    for (const auto& [wav, dump] : linked) {
        EXPECT_NE(std::string::npos, run.out.find(std::string("audio: out/") + wav)) << run.out;
        EXPECT_EQ(wavOf(dump), orvpcm_test::readBytes(mDir + "/out/" + wav)) << wav;
        // The name is escaped for the URL first and for HTML second, because a browser undoes them
        // in the opposite order. The file on disk keeps the plain name.
        EXPECT_NE(std::string::npos,
                  html.find("src=\"" + orvpcm::htmlEscaped(orvpcm::urlPathEscaped(wav)) + "\""))
                << wav;
    }
    // Spelled out by hand, so that an error in the escaping functions, which the loop uses for its
    // expectation, cannot hide itself.
    EXPECT_NE(std::string::npos, html.find("src=\"page.03-record_proxy_a%20b%23c_16000hz"));
}

// Another user swaps a dump and an audio log of a shared directory for links to a private file,
// and back, while reports of it run: no page ever carries the file's bytes.
TEST_F(Report, LinksSwappedInWhileItRunsAreNeverFollowed) {
    if (!orv_test::canActAsSecondUser()) GTEST_SKIP() << "needs root, to act as a second user";
    const std::string shared = mDir + "/shared";
    orvpcm_test::makeDir(shared);
    // The second user needs write permission on this directory to rename entries in it; on its
    // parent, passing through is enough.
    ASSERT_EQ(0, chmod(shared.c_str(), 0777));
    ASSERT_EQ(0, chmod(mDir.c_str(), 0755));
    const std::string secret = mDir + "/secret";
    write("secret", std::string(32000, 'S'));
    // Only the owner and root can read the file, so its bytes in a page could only have come
    // through the report's own rights.
    ASSERT_EQ(0, chmod(secret.c_str(), 0600));
    const std::string dump = "playback_hal_x_16000hz_16bit_1ch.pcm";
    const std::string log = "audio_log_20261224041201.logs";
    write("shared/" + dump, orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.5, 440, kRateHz, 8000)));
    write("shared/" + log, "12-24 04:12:01.662 D  AudioFlinger: session start\n");

    orv_test::SecondUser attacker;
    // One round puts a link in place of each file and then an ordinary file back. It returns
    // whether at least one link was put in place.
    attacker.start([&] {
        bool planted = false;
        for (const std::string& name : {dump, log}) {
            const std::string path = shared + "/" + name;
            // The link is made under another name and renamed over the file. A rename replaces its
            // target in one step, so a report finds either the file or the link and never a
            // missing name.
            if (symlink(secret.c_str(), (path + ".link").c_str()) == 0) {
                // The rename stands before the ||; the other way round, a success with the first
                // name would skip the rename for the second.
                planted = rename((path + ".link").c_str(), path.c_str()) == 0 || planted;
            }
            const int own = open((path + ".own").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (own >= 0) {
                const std::string samples(3200, '\0');
                (void)!::write(own, samples.data(), samples.size());
                close(own);
                rename((path + ".own").c_str(), path.c_str());
            }
        }
        return planted;
    });
    // The file's bytes could surface in two forms: as text through the log, or in base64 through
    // the dump's audio.
    const std::string secretText(200, 'S');
    const std::string secretBase64 = orvpcm::base64(std::string(300, 'S'));
    int pages = 0;
    for (int i = 0; i < 40; ++i) {
        const ToolRun run = report({shared, "-o", mDir + "/page.html", "--force"});
        if (run.exitCode != 0) continue;  // a file replaced while read is refused: fine
        ++pages;
        const std::string html = page("page.html");
        ASSERT_EQ(std::string::npos, html.find(secretText)) << "run " << i;
        ASSERT_EQ(std::string::npos, html.find(secretBase64)) << "run " << i;
    }
    attacker.stop();
    // Without this, the test would pass even if every run had been refused and no page had been
    // looked at.
    EXPECT_GT(pages, 0) << "no report was written while the links came and went";
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

// Report already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ReportRefusal : public Report, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReportRefusal, NothingIsWritten) {
    // These two files are what the cases for an existing page and existing linked audio run into.
    write("old.html", "old page");
    write("new.01-playback_track_x_16000hz_16bit_2ch.wav", "old audio");
    orvpcm_test::makeDir(mDir + "/empty");
    write("empty/notes.txt", "no dumps here");
    // Beside the directory compared before and after, whose snapshot would read it.
    const std::string fifo = mDir + ".fifo.pcm";
    // mkfifo fails on an existing path, so one left behind by an interrupted run is removed first.
    unlink(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::vector<std::string> args = GetParam().args;
    // The table is built before any test directory exists, so it holds a placeholder that is
    // replaced by the real path here.
    for (std::string& arg : args) {
        if (arg == "FIFO") arg = fifo;
    }
    const auto before = orvpcm_test::snapshot(mDir);
    const ToolRun run = report(args);
    unlink(fifo.c_str());
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find(GetParam().message)) << run.err;
    // Comparing the whole tree also catches a temporary file left behind or an old file changed,
    // not just a new page.
    EXPECT_EQ(before, orvpcm_test::snapshot(mDir));
}

// In the last case the page's own name is free and only an audio file is in the way, so the audio
// names have to be checked before anything is written.
const RefusalCase kRefusalCases[] = {
        {"ExistingPage", {"dumps", "-o", "old.html"}, "old.html: exists; give --force"},
        {"NotHtml", {"dumps", "-o", "out.png"}, "out.png: the report is HTML; name it *.html"},
        {"NoSuchDirectory", {"dumps", "-o", "nowhere/out.html"}, "nowhere/out.html: no directory"},
        {"NothingToReport",
         {"empty", "-o", "out.html"},
         "empty: no dump files or audio logs to report on"},
        {"MissingInput", {"missing", "-o", "out.html"}, "missing: No such file or directory"},
        {"FifoInput", {"FIFO", "-o", "out.html"}, ".fifo.pcm: not a regular file or directory"},
        {"LinkedAudioExists",
         {"dumps", "--audio", "linked", "-o", "new.html"},
         "new.01-playback_track_x_16000hz_16bit_2ch.wav: exists; give --force"},
};

INSTANTIATE_TEST_SUITE_P(Table, ReportRefusal, ::testing::ValuesIn(kRefusalCases),
                         orv_test::CaseName());

}  // namespace
