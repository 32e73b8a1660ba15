#include "transcription/models/ModelCatalogueFile.h"
#include "tests/support/TempHome.h"
#include "transcription/models/ModelUrl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

namespace korvane {
namespace {

using korvane::testing::TempHome;
using korvane::testing::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using json = nlohmann::json;

const std::string kDigest(64, 'a');

json goodModel(const std::string& name, const std::string& file)
{
    return {{"name", name},
            {"file", file},
            {"bytes", 1234},
            {"sha256", kDigest},
            {"url", "https://models.example.org/" + file}};
}

json goodDocument()
{
    return {{"version", 1}, {"models", {goodModel("tiny", "ggml-tiny.bin"), goodModel("own", "ggml-own.bin")}}};
}

TEST(ModelCatalogueFile, ReadsEveryFieldAndKeepsTheFileOrder)
{
    json document = goodDocument();
    document["models"][0]["sha256"] = std::string(64, 'F');
    document["models"][0]["bytes"] = 77691713.0;
    document["models"][1]["url"] = "http://127.0.0.1:8080/ggml-own.bin";

    const ModelCatalogueReading reading = parseModelCatalogue(document.dump());

    ASSERT_TRUE(reading.catalogue) << reading.error;
    EXPECT_THAT(reading.catalogue->names.names(), ElementsAre("tiny", "own"));
    EXPECT_EQ(reading.catalogue->names.resolve("small"), "tiny") << "an unknown name means the first model";
    EXPECT_EQ(
        reading.catalogue->definitions.at("tiny"),
        (ModelDefinition{"ggml-tiny.bin", 77691713, std::string(64, 'f'), "https://models.example.org/ggml-tiny.bin"}));
    EXPECT_EQ(reading.catalogue->definitions.at("own").url, "http://127.0.0.1:8080/ggml-own.bin");
}

struct BadCatalogue {
    const char* what;
    std::string text;
    const char* error;

    friend void PrintTo(const BadCatalogue& bad, std::ostream* out) { *out << bad.what << ": " << bad.text; }
};

std::string with(const std::function<void(json&)>& change)
{
    json document = goodDocument();
    change(document);
    return document.dump();
}

class ModelCatalogueFileRefuses : public ::testing::TestWithParam<BadCatalogue> {};

TEST_P(ModelCatalogueFileRefuses, TheWholeFileWithItsFault)
{
    const ModelCatalogueReading reading = parseModelCatalogue(GetParam().text);
    EXPECT_FALSE(reading.catalogue);
    EXPECT_THAT(reading.error, HasSubstr(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ModelCatalogueFileRefuses,
    ::testing::Values(
        BadCatalogue{"not JSON", R"({"version": 1, "models": [)", "not valid JSON"},
        BadCatalogue{"a list at the top", "[]", "not an object"},
        BadCatalogue{"no version", with([](json& d) { d.erase("version"); }), "\"version\" must be 1"},
        BadCatalogue{"a later version", with([](json& d) { d["version"] = 2; }), "\"version\" must be 1"},
        BadCatalogue{"no models", with([](json& d) { d.erase("models"); }), "non-empty list"},
        BadCatalogue{"an empty list", with([](json& d) { d["models"] = json::array(); }), "non-empty list"},
        BadCatalogue{"a model that is no object", with([](json& d) { d["models"][1] = "tiny"; }),
                     "model 2 is not an object"},
        BadCatalogue{"a missing name", with([](json& d) { d["models"][1].erase("name"); }), "model 2: \"name\""},
        BadCatalogue{"an empty name", with([](json& d) { d["models"][0]["name"] = ""; }), "model 1: \"name\""},
        BadCatalogue{"a duplicate name", with([](json& d) { d["models"][1]["name"] = "tiny"; }),
                     "\"tiny\" is used twice"},
        BadCatalogue{"a duplicate file", with([](json& d) { d["models"][1]["file"] = "ggml-tiny.bin"; }),
                     "\"ggml-tiny.bin\" is used twice"},
        BadCatalogue{"a path as file", with([](json& d) { d["models"][0]["file"] = "../ggml-tiny.bin"; }),
                     "plain file name"},
        BadCatalogue{"a backslash path", with([](json& d) { d["models"][0]["file"] = "..\\x.bin"; }),
                     "plain file name"},
        BadCatalogue{"a dot as file", with([](json& d) { d["models"][0]["file"] = "."; }), "plain file name"},
        BadCatalogue{"two dots as file", with([](json& d) { d["models"][0]["file"] = ".."; }), "plain file name"},
        BadCatalogue{"a number as file", with([](json& d) { d["models"][0]["file"] = 3; }), "plain file name"},
        BadCatalogue{"a negative size", with([](json& d) { d["models"][0]["bytes"] = -1; }), "\"bytes\""},
        BadCatalogue{"a zero size", with([](json& d) { d["models"][0]["bytes"] = 0; }), "\"bytes\""},
        BadCatalogue{"a fractional size", with([](json& d) { d["models"][0]["bytes"] = 1.5; }), "\"bytes\""},
        BadCatalogue{"a size as text", with([](json& d) { d["models"][0]["bytes"] = "1234"; }), "\"bytes\""},
        BadCatalogue{"a short digest", with([](json& d) { d["models"][0]["sha256"] = std::string(63, 'a'); }),
                     "64 hexadecimal digits"},
        BadCatalogue{"a digest that is not hex",
                     with([](json& d) { d["models"][0]["sha256"] = std::string(63, 'a') + "g"; }),
                     "64 hexadecimal digits"},
        BadCatalogue{"no url", with([](json& d) { d["models"][0].erase("url"); }), "\"url\""},
        BadCatalogue{"plain http elsewhere",
                     with([](json& d) { d["models"][0]["url"] = "http://models.example.org/x.bin"; }), "\"url\""},
        BadCatalogue{"a file url", with([](json& d) { d["models"][0]["url"] = "file:///etc/passwd"; }), "\"url\""},
        BadCatalogue{"a url with a NUL",
                     with([](json& d) { d["models"][0]["url"] = std::string("https://h/\0@x", 13); }), "\"url\""},
        BadCatalogue{"a url with one slash", with([](json& d) { d["models"][0]["url"] = "https:/h/x.bin"; }),
                     "\"url\""},
        BadCatalogue{"a url with three slashes", with([](json& d) { d["models"][0]["url"] = "http:///[::1]/x.bin"; }),
                     "\"url\""},
        BadCatalogue{"a download's temporary name", with([](json& d) { d["models"][0]["file"] = ".a.ABCDEF.part"; }),
                     "plain file name"},
        BadCatalogue{"a file name over 255 bytes",
                     with([](json& d) { d["models"][0]["file"] = std::string(256, 'x'); }), "plain file name"},
        BadCatalogue{"a control character in the file", with([](json& d) { d["models"][0]["file"] = "a\nb.bin"; }),
                     "plain file name"},
        BadCatalogue{"a control character in the name", with([](json& d) { d["models"][0]["name"] = "tiny\x1b[2J"; }),
                     "\"name\""},
        BadCatalogue{"an unknown field", with([](json& d) { d["models"][0]["sha-256"] = kDigest; }),
                     "unknown field \"sha-256\""}),
    [](const ::testing::TestParamInfo<BadCatalogue>& param) {
        std::string name = param.param.what;
        for (char& character : name) {
            character = std::isalnum(static_cast<unsigned char>(character)) ? character : '_';
        }
        return name;
    });

TEST(ModelUrl, PlainHttpOnlyToThisMachine)
{
    struct Case {
        const char* url;
        ModelUrlKind kind;
    };
    const Case cases[] = {
        {"https://huggingface.co/x.bin", ModelUrlKind::https},
        {"http://127.0.0.1:8080/x.bin", ModelUrlKind::loopbackHttp},
        {"http://127.9.8.7/x.bin", ModelUrlKind::loopbackHttp},
        {"http://localhost/x.bin", ModelUrlKind::loopbackHttp},
        {"http://LocalHost/x.bin", ModelUrlKind::loopbackHttp},
        {"http://[::1]:80/x.bin", ModelUrlKind::loopbackHttp},
        {"http://128.0.0.1/x.bin", ModelUrlKind::refused},
        {"http://127.0.0.1.example.org/x.bin", ModelUrlKind::refused},
        {"http://localhost.example.org/x.bin", ModelUrlKind::refused},
        {"http://[::2]/x.bin", ModelUrlKind::refused},
        {"https://user:secret@example.org/x.bin", ModelUrlKind::refused},
        {"ftp://127.0.0.1/x.bin", ModelUrlKind::refused},
        {"not a url", ModelUrlKind::refused},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(classifyModelUrl(item.url), item.kind) << item.url;
    }
}

TEST(ModelCatalogueFile, TheEnvironmentWinsAndAnyFaultMeansTheBuiltInModels)
{
    TempHome home;
    const auto good = home.path() / "good.json";
    const auto broken = home.path() / "broken.json";
    writeFile(good, goodDocument().dump());
    writeFile(broken, with([](json& d) { d["models"][1]["sha256"] = "abc"; }));
    const auto builtIn = builtInModelCatalogue().names.names();

    EXPECT_EQ(chooseModelCatalogue(nullptr, std::nullopt).names.names(), builtIn);
    EXPECT_EQ(chooseModelCatalogue("", std::string()).names.names(), builtIn);
    EXPECT_THAT(chooseModelCatalogue(nullptr, good.string()).names.names(), ElementsAre("tiny", "own"));
    EXPECT_THAT(chooseModelCatalogue(good.c_str(), broken.string()).names.names(), ElementsAre("tiny", "own"));
    EXPECT_EQ(chooseModelCatalogue(broken.c_str(), good.string()).names.names(), builtIn)
        << "a refused file is never half read, nor replaced by the setting";
    EXPECT_EQ(chooseModelCatalogue((home.path() / "missing.json").c_str(), std::nullopt).names.names(), builtIn);
    EXPECT_EQ(chooseModelCatalogue(home.path().c_str(), std::nullopt).names.names(), builtIn) << "a directory";
    EXPECT_EQ(chooseModelCatalogue(broken.c_str(), std::nullopt).definitions, modelDefinitions());
}

TEST(ModelCatalogueFile, AFileThatCannotBeReadSaysSo)
{
    TempHome home;
    EXPECT_THAT(readModelCatalogueFile(home.path() / "missing.json").error, HasSubstr("cannot read the file"));
    writeFile(home.path() / "huge.json", std::string(2 * 1024 * 1024, ' '));
    EXPECT_THAT(readModelCatalogueFile(home.path() / "huge.json").error, HasSubstr("larger than 1 MiB"));
}

}  // namespace
}  // namespace korvane
