// The app's whole reading of a service answer: the SOAP document, its result text, the "非法请求"
// test, the escaping of control characters, the JSON reader, the masked log line and the record
// readers of the screens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSValues.h"
#include "Common/Service/HomeRecords.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Common/Service/SoapXmlParseHelper.h"

namespace {

void readRecords(const Json& value, int depth) {
    if (depth > 8) return;
    if (value.is_object()) {
        ServiceRecord record(value);
        for (auto it = value.begin(); it != value.end(); ++it) {
            (void)record.text(it.key());
            readRecords(it.value(), depth + 1);
        }
        (void)ProfitSummary(value).profitText();
        (void)ProfitSummary(value).monthSummary();
        (void)SalesRankSummary(value).beatenShare();
        (void)SalesRankSummary(value).beatenShareText();
        (void)StoreInfo::fromGetStoreData(value);
    } else if (value.is_array()) {
        for (const auto& e : value) readRecords(e, depth + 1);
        (void)recordAt<ProductRecord>(value, 0);
        (void)recordsOf<ActivityRecord>(&value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        setLogSink([](const std::string&) {});
        Settings::shared().set("log.level", "debug");  // the whole masked result is written too
        return true;
    }();
    (void)quiet;
    const std::string body(reinterpret_cast<const char*>(data), size);
    // The one-parse reading the app uses must agree with the two separate readings.
    const auto answer = SoapXmlParseHelper::readAnswer(body, "GetStore");
    if (answer.resultText() != SoapXmlParseHelper::SoapMessageResultXml(body, "GetStore")) std::abort();
    const std::string text = SoapXmlParseHelper::documentText(body);
    if (answer.text != text) std::abort();
    auto parsed = parseJSON(ServiceRequestKit::JSONString(text));
    if (!parsed) return 0;
    NSLogValue("jsonDict is %@", *parsed);
    (void)describe(*parsed);
    (void)compactJSONText(*parsed);
    readRecords(*parsed, 0);
    return 0;
}
