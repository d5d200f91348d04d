// The texts the test tool shows, in Chinese and English, and the language
// they are shown in. The table is constant; the language is settled once at
// start-up, before any test thread exists, and only read afterwards.
#pragma once

#include <string>

namespace tessaro {

// Message ids of the table, 0 to 31.
enum MessageId : int {
    MSG_LOAD_VERIFY = 0,
    MSG_VERIFY_FAILED = 1,
    MSG_SUCCESS = 2,
    MSG_FAILURE = 3,
    MSG_OBJECT_DEVICE = 4,
    MSG_SET_VID = 5,
    MSG_SET_PID = 6,
    MSG_SET_PRODUCT = 7,
    MSG_PRODUCT_NAME = 8,
    MSG_SET_MANUFACTURER = 9,
    MSG_MANUFACTURER_NAME = 10,
    MSG_RF_CONFIG = 11,
    MSG_FREQUENCY = 12,
    MSG_TX_FREQUENCY = 13,
    MSG_POWER = 14,
    MSG_TX_POWER = 15,
    MSG_AUTOMATIC = 16,
    MSG_START = 17,
    MSG_TESTING = 18,
    MSG_STOP = 19,
    MSG_FIND_DEVICE = 20,
    MSG_DEVICE_NAME = 21,
    MSG_DEVICE_TYPE = 22,
    MSG_DEVICE_VERSION = 23,
    MSG_DEVICE_MAC = 24,
    MSG_DEVICE_PAIR_MAC = 25,
    MSG_RESTART = 26,
    MSG_WAIT_RESTART = 27,
    MSG_TIMEOUT = 28,
    MSG_VERIFY_OK = 29,
    MSG_VERIFY_BAD = 30,
    MSG_RF_CARRIER = 31,
};

// Language modes.
constexpr int LANGUAGE_CHINESE = 0;
constexpr int LANGUAGE_ENGLISH = 1;

// The text of a message in the current language (UTF-8); empty for an id
// outside the table. Any thread.
std::string GetMessageText(int id);

int GetLanguageMode();
void SetLanguageMode(int mode);

// The locale language: Chinese when the locale's ISO 639 name is "zh" in any
// letter case or cannot be had, English otherwise.
int LocaleLanguage(const std::string *iso639_name);

// The language after start-up: a Chinese system follows the configuration's
// language byte (0 Chinese, anything else English); any other system stays
// English.
int SettledLanguage(int locale_language, int config_language_byte);

// The version text of the tool, shown in its status strip.
extern const char *const TESSARO_VERSION_TEXT;

}  // namespace tessaro
