// The memory budget of the big buffers: where it comes from, what a refusal says, and that the
// allocator holds to it for buffers no caller weighed first.
#include "engine/core/memory_budget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "engine/core/big_buffer.h"
#include "engine/core/error.h"

namespace velmora {
namespace {

constexpr std::uint64_t kMB = std::uint64_t{1} << 20;

// Leaves the budget and the variable as the test found them.
class MemoryBudget : public ::testing::Test {
protected:
    void TearDown() override {
        setMemoryBudget(0);
        unsetenv(kMemoryBudgetVariable);
    }
};

TEST_F(MemoryBudget, TheSettingWinsOverTheVariableWhichWinsOverTheDefault) {
    const struct {
        const char* variable;  // nullptr: unset
        std::uint64_t set;
        std::uint64_t expected;  // 0: the default share
    } cases[] = {
        {nullptr, 0, 0}, {"64", 0, 64 * kMB}, {"64", 200 * kMB, 200 * kMB},
        {"", 0, 0},      {"abc", 0, 0},       {"-5", 0, 0},
        {"0", 0, 0},     {"12x", 0, 0},       {nullptr, 3 * kMB, 3 * kMB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " / " +
                     std::to_string(c.set));
        if (c.variable) {
            setenv(kMemoryBudgetVariable, c.variable, 1);
        } else {
            unsetenv(kMemoryBudgetVariable);
        }
        setMemoryBudget(c.set);
        EXPECT_EQ(memoryBudget(), c.expected != 0 ? c.expected : defaultMemoryBudget());
    }
    EXPECT_GT(defaultMemoryBudget(), 0u);
}

TEST_F(MemoryBudget, ARefusalNamesWhatAskedHowMuchAndTheBudget) {
    setMemoryBudget(32 * kMB);
    EXPECT_NO_THROW(checkMemory("Рисунок", 32 * kMB - bigBytesInUse()));
    try {
        checkMemory("Разметка частиц рисунка 4000 x 4000", 64 * kMB + 1);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Разметка частиц рисунка 4000 x 4000: нужно 65 МБ памяти, а программе "
                  "отведено 32 МБ.");
    }
    // What the big buffers hold already counts.
    BigVector<std::uint8_t> held(20 * kMB);
    try {
        checkMemory("Кадрирование", 16 * kMB);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("из них уже занято 20 МБ"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(memoryText(std::uint64_t{14} << 30 | 1), "14,1 ГБ");
    EXPECT_EQ(memoryText(437 * 1024), "437 КБ");
}

TEST_F(MemoryBudget, TheAllocatorRefusesLargeBlocksPastTheBudgetAndCountsWhatIsFreed) {
    setMemoryBudget(16 * kMB);
    const std::uint64_t before = bigBytesInUse();
    void* block = allocateBig(8 * kMB);
    EXPECT_EQ(bigBytesInUse(), before + 8 * kMB);
    EXPECT_THROW(allocateBig(9 * kMB), std::bad_alloc);
    EXPECT_EQ(bigBytesInUse(), before + 8 * kMB);  // a refused block leaves no trace
    freeBig(block, 8 * kMB);
    EXPECT_EQ(bigBytesInUse(), before);
    block = allocateBig(16 * kMB - before);
    freeBig(block, 16 * kMB - before);
    // Small blocks come from the heap and are not weighed.
    setMemoryBudget(1);
    void* small = allocateBig(1000);
    freeBig(small, 1000);
}

}  // namespace
}  // namespace velmora
