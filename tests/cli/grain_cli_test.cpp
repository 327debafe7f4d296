// velmora-cli grain run as a user runs it: the steel micrograph against the table's GOST number,
// several fields with their statistics and advice, the method choice, the results file, and the
// pictures it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "engine/files/number_text.h"
#include "text_lines.h"
#include "text_picture.h"

namespace velmora {
namespace {

using test::cellsOf;
using test::CliRun;
using test::linesOf;

// The rows whose second cell names the method.
std::vector<std::vector<std::string>> rowsOf(const std::string& out, const std::string& method) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : linesOf(out)) {
        std::vector<std::string> cells = cellsOf(line);
        if (cells.size() > 1 && cells[1] == method) {
            rows.push_back(std::move(cells));
        }
    }
    return rows;
}

double number(const std::string& text) {
    const std::optional<double> v = parseReal(text, ',');
    EXPECT_TRUE(v) << text;
    return v.value_or(0);
}

class GrainCli : public test::CliTest {
protected:
    CliRun run(std::vector<std::string> args) const {
        args.insert(args.begin(), "grain");
        return test::runCli(args, dir());
    }
};

const std::string kSteel = test::micrograph("steel_etched_grains_1bit.bmp");
const std::vector<std::string> kSteelScale = {"--pixel-size", "0.225225",    "--unit",
                                              "мкм",          "--separator", ","};

std::vector<std::string> scaled(std::vector<std::string> args) {
    args.insert(args.end(), kSteelScale.begin(), kSteelScale.end());
    return args;
}

TEST_F(GrainCli, SteelAgreesWithTheTablesGrainNumber) {
    const CliRun table =
        test::runCli(scaled({"measure", kSteel, "--params", "Square,Length,CalcNumber"}), dir());
    ASSERT_EQ(table.exitCode, 0) << table.errors;
    const std::string caption = linesOf(table.out).at(0);
    const std::size_t at = caption.find("Номер зерна ");
    ASSERT_NE(at, std::string::npos) << caption;
    std::string gost = caption.substr(at + std::string("Номер зерна ").size());
    gost.pop_back();  // the full stop

    const CliRun result = run(scaled({kSteel}));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(cellsOf(linesOf(result.out).at(0)).at(5), "Средняя хорда (мкм)");
    const auto planimetric = rowsOf(result.out, "планиметрический");
    const auto intercept = rowsOf(result.out, "секущих");
    ASSERT_EQ(planimetric.size(), 5u);  // the field and four statistics
    ASSERT_EQ(intercept.size(), 5u);
    EXPECT_EQ(planimetric[0][0], "steel_etched_grains_1bit.bmp");
    EXPECT_EQ(planimetric[0][8], gost);
    // G by the intercepts and by the planimetric count lie near the table's number.
    EXPECT_NEAR(number(intercept[0][6]), number(gost), 0.3);
    EXPECT_NEAR(number(planimetric[0][6]), number(gost), 0.5);
    // One field: a mean but no spread.
    EXPECT_EQ(intercept[1][0], "Среднее по 1 полю");
    EXPECT_EQ(intercept[1][5], intercept[0][5]);
    EXPECT_EQ(intercept[3][5], "—");
}

TEST_F(GrainCli, StatisticsOverFieldsAndTheAdviceAboveTenPerCent) {
    // Two identical fields agree exactly; a field of half the grain size spreads them so that
    // two fields cannot bound the mean within 10 %.
    const std::filesystem::path coarse = dir() / "coarse.bmp";
    std::vector<std::string> rows(64, std::string(64, '#'));
    for (int i = 0; i < 64; ++i) {
        rows[i][31] = rows[31][i] = '.';
    }
    writeBmpFile(coarse, test::pictureFromText(rows));

    const CliRun same = run(scaled({kSteel, kSteel}));
    ASSERT_EQ(same.exitCode, 0) << same.errors;
    EXPECT_EQ(same.errors, "");
    const auto agree = rowsOf(same.out, "секущих");
    ASSERT_EQ(agree.size(), 6u);
    EXPECT_EQ(agree[2][0], "Среднее по 2 полям");
    EXPECT_EQ(number(agree[3][5]), 0);  // standard deviation
    EXPECT_EQ(number(agree[5][5]), 0);  // relative accuracy

    const CliRun spread = run(scaled({kSteel, coarse.string()}));
    ASSERT_EQ(spread.exitCode, 0) << spread.errors;
    EXPECT_NE(spread.errors.find("Метод планиметрический: относительная точность"),
              std::string::npos)
        << spread.errors;
    EXPECT_NE(spread.errors.find("Метод секущих: относительная точность"), std::string::npos);
    EXPECT_GT(number(rowsOf(spread.out, "секущих").at(5).at(5)), 10);
}

TEST_F(GrainCli, MethodChoosesTheRowsAndTheFileHoldsThem) {
    const struct {
        const char* method;
        std::size_t planimetric;
        std::size_t intercept;
    } cases[] = {{"planimetric", 5, 0}, {"intercept", 0, 5}, {"both", 5, 5}};
    for (const auto& c : cases) {
        const CliRun result = run(scaled({kSteel, "--method", c.method}));
        ASSERT_EQ(result.exitCode, 0) << c.method << result.errors;
        EXPECT_EQ(rowsOf(result.out, "планиметрический").size(), c.planimetric) << c.method;
        EXPECT_EQ(rowsOf(result.out, "секущих").size(), c.intercept) << c.method;
    }

    const std::filesystem::path csv = dir() / "grain.csv";
    const CliRun printed = run(scaled({kSteel}));
    const CliRun saved = run(scaled({kSteel, "--csv", csv.string()}));
    ASSERT_EQ(saved.exitCode, 0) << saved.errors;
    EXPECT_EQ(saved.out, "");
    EXPECT_EQ(test::fileText(csv), printed.out);
}

TEST_F(GrainCli, RefusesWhatItCannotMeasure) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "at least one picture"},
        {{kSteel, "--method", "comparison"}, "--method must be"},
        {{test::micrograph("steel_etched_gray8.bmp")}, "is not a binary picture"},
        {{kSteel, "--csv", kSteel}, "would destroy the input"},
    };
    for (const auto& c : cases) {
        const CliRun result = run(c.args);
        EXPECT_NE(result.exitCode, 0) << c.message;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
        EXPECT_EQ(result.out, "") << c.message;
    }
}

}  // namespace
}  // namespace velmora
