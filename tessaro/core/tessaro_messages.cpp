/*
 * Holds the two-language message table and the process-wide language choice. GetMessageText looks
 * a message up by its place in the table and picks the column for g_language, which
 * SetLanguageMode writes and GetLanguageMode reads. LocaleLanguage and SettledLanguage decide that
 * language at start-up from the locale name and the configuration byte.
 */
#include "tessaro_messages.h"

#include <atomic>
#include <cctype>

// The tool's core runs without any toolkit; a Qt compile line here is a
// wrong link in the build.
#if defined(QT_CORE_LIB) || defined(QT_GUI_LIB) || defined(QT_WIDGETS_LIB)
#error "the test tool's core must not use Qt"
#endif

namespace tessaro {

namespace {

struct MessageEntry {
    int id;
    const char *chinese;
    const char *english;
};

// Ids in order, closed by the end entry.
const MessageEntry kMessages[] = {
    {0, "载入验证", "Load verification"},
    {1, "验证失败！", "Verification failed!"},
    {2, "成功！", "Success!"},
    {3, "失败！", "Failure!"},
    {4, "目标设备", "Object device"},
    {5, "设置 USB 设备 VID", "Set the USB device VID"},
    {6, "设置 USB 设备 PID", "Set the USB device PID"},
    {7, "设置 USB 设备产品名称", "Set the USB device product name"},
    {8, "设备产品名称", "USB device product name"},
    {9, "设置 USB 设备制造商名称", "Set the USB device manufacturer name"},
    {10, "设备制造商名称", "USB device manufacturer name"},
    {11, "RF 测试配置", "RF Test Configuration"},
    {12, "频率", "Frequency"},
    {13, "发射频率", "Tx frequency"},
    {14, "功率", "Power"},
    {15, "发射功率", "Tx power"},
    {16, "自动测试", "Automatic test"},
    {17, "开始测试", "Start"},
    {18, "测试中...", "Testing..."},
    {19, "停止测试", "Stop"},
    {20, "查询打开 USB 设备连接", "Find open USB device connection"},
    {21, "设备名称", "Device name"},
    {22, "设备类型", "Device type"},
    {23, "设备版本", "Device version"},
    {24, "设备 MAC 地址", "Device MAC address"},
    {25, "设备配对 MAC 地址", "Device pair MAC address"},
    {26, "重启设备", "Restart device"},
    {27, "等待设备重启...", "Waiting for device restart..."},
    {28, "超时失败！", "Timeout failed!"},
    {29, "校验设备信息成功！", "Device information successfully verified!"},
    {30, "校验设备信息失败！", "Failed to validate device information!"},
    {31, "RF 载波测试", "RF Carrier Test"},
    {-1, "", ""},
};

// Written at start-up only; atomic so a later reader on the test thread
// needs no further ordering.
std::atomic<int> g_language{LANGUAGE_CHINESE};

}  // namespace

const char *const TESSARO_VERSION_TEXT = "V0.0.003";

std::string GetMessageText(int id) {
    int position = 0;
    // The id is matched by position in the table, not by the entry's id field; both run 0 to 31 in
    // order, so they agree. A negative or too large id reaches the end entry and gives an empty
    // string.
    for (const MessageEntry *e = kMessages; e->id != -1; ++e, ++position) {
        if (position == id)
            return g_language.load() == LANGUAGE_CHINESE ? e->chinese : e->english;
    }
    return {};
}

int GetLanguageMode() {
    return g_language.load();
}

void SetLanguageMode(int mode) {
    // Any value other than LANGUAGE_CHINESE is stored as English, so g_language only ever holds
    // one of the two modes.
    g_language.store(mode == LANGUAGE_CHINESE ? LANGUAGE_CHINESE : LANGUAGE_ENGLISH);
}

int LocaleLanguage(const std::string *iso639_name) {
    if (!iso639_name)
        return LANGUAGE_CHINESE;
    std::string lower;
    for (unsigned char c : *iso639_name)
        lower.push_back(static_cast<char>(std::tolower(c)));
    // The name must equal "zh" exactly once lowered: "ZH" is Chinese, but "zh-CN" or an empty name
    // is English.
    return lower == "zh" ? LANGUAGE_CHINESE : LANGUAGE_ENGLISH;
}

int SettledLanguage(int locale_language, int config_language_byte) {
    // For example, a Chinese locale with byte 0 gives Chinese and with byte 2 gives English, while
    // an English locale gives English whatever the byte.
    if (locale_language != LANGUAGE_CHINESE)
        return LANGUAGE_ENGLISH;
    return config_language_byte == 0 ? LANGUAGE_CHINESE : LANGUAGE_ENGLISH;
}

}  // namespace tessaro
