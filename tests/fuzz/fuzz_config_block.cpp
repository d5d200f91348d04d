// The configuration block of an exported test tool. Odd first byte: the
// reader on an arbitrary file, once as it is and once with the checksum byte
// made right so the fields themselves are read. Even first byte: settings
// made from the input go through the writer and back through the reader,
// which must give exactly the values written (texts cut to their field).
#include "config_block/test_tool_config.h"
#include "platform/text_encoding.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace cb = config_block;

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A text as its field holds it: cut to the width, ended by a zero byte.
std::string asField(const std::string &bytes, size_t width) {
    const std::string cut = bytes.substr(0, width);
    return cut.substr(0, cut.find('\0'));
}

void readFile(std::string file) {
    cb::parseTestConfig(file);
    if (file.size() <= cb::kTrailerSize) {
        return;
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < file.size() - cb::kTrailerSize; ++i) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(file[i]));
    }
    file[file.size() - cb::kTrailerSize] = static_cast<char>(~sum);
    const auto c = cb::parseTestConfig(file);
    if (c && ((c->enable & cb::kKnownBits) == 0 || c->title.empty() ||
              c->title.size() > cb::kTitleWidth || c->set_product.size() > cb::kTextWidth ||
              c->set_manu.size() > cb::kTextWidth)) {
        fail("a block taken with no test item, no title or an overlong text");
    }
}

void writeAndRead(FuzzedDataProvider &in) {
    cb::ToolSettings s;
    s.language = in.ConsumeIntegralInRange(0, 1);
    s.obj_en = in.ConsumeBool();
    s.vid = in.ConsumeIntegralInRange(0, 0xFFFF);
    s.pid = in.ConsumeIntegralInRange(0, 0xFFFF);
    s.set_vid_en = in.ConsumeBool();
    s.set_vid = in.ConsumeIntegralInRange(0, 0xFFFF);
    s.set_pid_en = in.ConsumeBool();
    s.set_pid = in.ConsumeIntegralInRange(0, 0xFFFF);
    s.set_product_en = in.ConsumeBool();
    s.set_product = in.ConsumeRandomLengthString(40);
    s.set_manu_en = in.ConsumeBool();
    s.set_manu = in.ConsumeRandomLengthString(40);
    s.rf_en = in.ConsumeBool();
    s.rf_freq = in.ConsumeIntegralInRange(0, 2);
    s.rf_power = in.ConsumeIntegralInRange(-128, 127);
    s.auto_en = in.ConsumeBool();
    const std::string image = in.ConsumeRandomLengthString(64);
    s.exp_title = in.ConsumeRemainingBytesAsString();

    const auto plain = cb::buildPlainBlock(s);
    if (!plain) {
        return;  // a title GB2312 cannot hold
    }
    if (plain->size() != cb::kBlockSize) {
        fail("the writer made a block of the wrong size");
    }
    const std::string file = cb::appendConfig(image, cb::encodeDatas(*plain));
    const auto c = cb::parseTestConfig(file);

    const uint8_t enable = (s.set_vid_en ? cb::kSetVid : 0) | (s.set_pid_en ? cb::kSetPid : 0) |
                           (s.set_product_en ? cb::kSetProduct : 0) |
                           (s.set_manu_en ? cb::kSetManufacturer : 0) | (s.rf_en ? cb::kRfTest : 0);
    const std::string product = asField(s.set_product, cb::kTextWidth);
    const std::string manu = asField(s.set_manu, cb::kTextWidth);
    const std::string title = asField(
        *platform::encodeUtf8As(s.exp_title, platform::ChineseCodePage::Gb2312), cb::kTitleWidth);
    const bool valid = enable != 0 && (!s.set_product_en || !product.empty()) &&
                       (!s.set_manu_en || !manu.empty()) && !title.empty();
    if (c.has_value() != valid) {
        fail(valid ? "the reader refused a valid block" : "the reader took an invalid block");
    }
    if (!c) {
        return;
    }
    if (c->language != s.language || c->enable != enable || c->auto_en != (s.auto_en ? 1 : 0) ||
        (s.obj_en && (c->vid != s.vid || c->pid != s.pid)) ||
        (s.set_vid_en && c->set_vid != s.set_vid) || (s.set_pid_en && c->set_pid != s.set_pid) ||
        (s.set_product_en && c->set_product != product) || (s.set_manu_en && c->set_manu != manu) ||
        c->title != title ||
        (s.rf_en && (c->rf_freq != cb::carrierFrequency(s.rf_freq) || c->rf_power != s.rf_power))) {
        fail("the reader gave other values than the writer wrote");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    if (data[0] & 1) {
        readFile(std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
    } else {
        FuzzedDataProvider in(data + 1, size - 1);
        writeAndRead(in);
    }
    return 0;
}
