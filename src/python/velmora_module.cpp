// velmora._core: the engine's routines on numpy arrays. Every routine copies its input into an
// engine picture, lets go of the interpreter lock while the engine works, and hands the result
// back as a new array, so threads of one process run routines side by side.
//
// Arrays follow numpy's and scikit-image's conventions: shape (rows, columns); a binary picture
// is a bool array, True where the program draws black (particle, grain); grey pictures are uint8;
// colour pictures are (rows, columns, 3) uint8 in red, green, blue order.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <array>
#include <bit>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/files/ini_file.h"
#include "engine/formats/image_file.h"
#include "engine/measurement/auto_measure_flags.h"
#include "engine/measurement/grain_size.h"
#include "engine/measurement/grain_size_report.h"
#include "engine/measurement/measurement_table.h"
#include "engine/measurement/tariration.h"
#include "engine/output/table_csv.h"
#include "engine/output/table_workbook.h"
#include "engine/output/text_grid.h"
#include "engine/particles/feret.h"
#include "engine/particles/labels.h"
#include "engine/particles/parameters.h"
#include "engine/picture/picture.h"
#include "engine/processing/binarization.h"
#include "engine/processing/brightness_contrast.h"
#include "engine/processing/crop_image.h"
#include "engine/processing/edge_correction.h"
#include "engine/processing/filtration.h"
#include "engine/processing/morphology.h"
#include "engine/processing/negative.h"
#include "engine/processing/trash_sweep.h"
#include "engine/schemes/scheme_replay.h"
#include "engine/segmentation/auto_threshold.h"
#include "engine/segmentation/grain_boundaries.h"
#include "engine/segmentation/split_particles.h"

namespace py = pybind11;
using namespace velmora;

namespace {

// ---------------------------------------------------------------------------------------------
// Arrays and pictures

std::string shapeText(const py::array& a) {
    // Builds the shape the way Python prints a tuple: a (3, 4) array gives "(3, 4)", and a
    // one-dimensional array of 5 gives "(5,)" because the trailing comma is added when ndim is 1.
    // The text only ever goes into error messages, so the user sees the shape in Python's own
    // notation.
    std::string text = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) {
        text += (i ? ", " : "") + std::to_string(a.shape(i));
    }
    return text + (a.ndim() == 1 ? ",)" : ")");
}

// The dtype as Python prints it, such as "float64" or "bool", for the same error messages; it goes
// through py::str, so the interpreter lock must be held when it is called.
std::string dtypeText(const py::array& a) {
    return py::str(a.dtype()).cast<std::string>();
}

// The three pixel layouts an array may carry; pictureOf turns each into one engine format: binary
// into 1-bit, grey into 8-bit and colour into 32-bit.
enum class ArrayKind { binary, grey, colour };

// What kind of picture an array stands for; anything else is refused with a message saying what
// is accepted, before a byte is copied.
ArrayKind arrayKindOf(const py::array& a) {
    // The dtype is matched exactly rather than converted: an int64 or float array of zeros and
    // ones is refused, so callers must pass bool for masks and uint8 for grey levels.
    const bool isBool = a.dtype().is(py::dtype::of<bool>());
    const bool isUint8 = a.dtype().is(py::dtype::of<std::uint8_t>());
    ArrayKind kind;
    // The tests run in order and also need the right number of dimensions. A (rows, 3) uint8 array
    // is two-dimensional and is taken as grey; a (rows, columns, 4) array fails every branch and
    // is refused.
    if (a.ndim() == 2 && isBool) {
        kind = ArrayKind::binary;
    } else if (a.ndim() == 2 && isUint8) {
        kind = ArrayKind::grey;
    } else if (a.ndim() == 3 && a.shape(2) == 3 && isUint8) {
        kind = ArrayKind::colour;
    } else {
        throw Error("Массив формы " + shapeText(a) + " типа " + dtypeText(a) +
                    " не является рисунком: нужен двумерный массив bool (бинарный рисунок) или "
                    "uint8 (полутоновый), либо массив uint8 формы (строки, столбцы, 3) (цветной).");
    }
    // Emptiness is tested after the kind, so a (0, 5) bool array gets the empty-picture message
    // rather than the wrong-kind one.
    if (a.shape(0) == 0 || a.shape(1) == 0) {
        throw Error("Массив формы " + shapeText(a) + " пуст: в рисунке нет ни одного пикселя.");
    }
    // Both sides are tested, but the message names the size as columns x rows, width first. A
    // (100, 70000) array too large on its second side is reported as "70000 x 100".
    if (a.shape(0) > Picture::kMaxSide || a.shape(1) > Picture::kMaxSide) {
        throw Error("Рисунок " + std::to_string(a.shape(1)) + " x " + std::to_string(a.shape(0)) +
                    " больше наибольшего допустимого размера " + std::to_string(Picture::kMaxSide) +
                    " пикселей по стороне.");
    }
    return kind;
}

// The array's pixels as an engine picture. Strides are followed, so a slice, a transposed view or
// a Fortran-ordered array is copied as it looks, never as its memory lies. The caller holds the
// array, so it lives while the lock is released.
Picture pictureOf(const py::array& a, const std::vector<Rgb>* palette = nullptr) {
    // arrayKindOf runs first, so a refused array throws while the lock is still held and before
    // anything is allocated; the int casts below rely on its side limit.
    const ArrayKind kind = arrayKindOf(a);
    const int h = static_cast<int>(a.shape(0));
    const int w = static_cast<int>(a.shape(1));
    // Every kind is read bytewise: a numpy bool takes one byte, so the same uint8 pointer serves
    // bool, grey and colour arrays, with element (y, x) at base + y * rs + x * cs.
    const auto* base = static_cast<const std::uint8_t*>(a.data());
    // Strides are counted in bytes and need not follow the width. A (3, 4) C-ordered uint8 array
    // has strides (4, 1); its transpose, shape (4, 3), has (1, 4), so it takes the per-pixel loops
    // below rather than the fast paths.
    const py::ssize_t rs = a.strides(0);
    const py::ssize_t cs = a.strides(1);
    // Only colour arrays have a channel stride; the two-dimensional kinds never read ks.
    const py::ssize_t ks = a.ndim() == 3 ? a.strides(2) : 0;
    // The lock is released for the pixel copy alone; shape, strides and data pointer were all read
    // above while it was still held.
    py::gil_scoped_release release;
    if (kind == ArrayKind::binary) {
        Picture p(w, h, PixelFormat::pf1bit);  // palette {black, white}: bit 0 is black
        for (int y = 0; y < h; ++y) {
            std::uint8_t* line = p.scanLine(y);
            const std::uint8_t* src = base + y * rs;
            int x = 0;
            // The word-at-a-time path needs each row's bools to be adjacent in memory (column
            // stride 1). Any other stride leaves x at 0, and the pixel loop below does the whole
            // row.
            if (cs == 1) {
                // Eight bools at a time. Each byte first becomes 1 when it is not 0 (a bool
                // array viewed from other bytes may hold any value). With the bytes loaded
                // little-endian, the product then moves byte j to bit 63 - j without carries,
                // so the top byte holds pixel x + j in bit 7 - j, the row's order; a set bit in
                // the row is white.
                constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
                // The endian test is a compile-time constant, so on a big-endian machine this loop
                // never runs and every pixel goes through the loop below. On little-endian it
                // stops at the last full group of eight and leaves w mod 8 pixels, for example 5
                // of a 21-pixel row.
                for (; x + 8 <= w && std::endian::native == std::endian::little; x += 8) {
                    std::uint64_t word;
                    std::memcpy(&word, src + x, 8);
                    word = ((((word & kLow7) + kLow7) | word) >> 7) & 0x0101010101010101ull;
                    // The whole output byte is assigned at once, so the eight pixels starting at x
                    // (always a multiple of 8 here) fill byte x / 8 whatever it held before.
                    line[x >> 3] =
                        static_cast<std::uint8_t>(~((word * 0x8040201008040201ull) >> 56));
                }
            }
            // Finishes the row where the fast path stopped, or does the whole row when it did not
            // run. It only ORs in the bits of False pixels and clears none; for example x = 10
            // sets mask 0x80 >> 2 in byte 1.
            for (; x < w; ++x) {
                if (!src[x * cs]) {
                    line[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
                }
            }
        }
        return p;
    }
    // Grey values are copied unchanged. When a palette is given they become indices into it;
    // without one, setPalette is not called.
    if (kind == ArrayKind::grey) {
        Picture p(w, h, PixelFormat::pf8bit);
        if (palette) {
            p.setPalette(*palette);
        }
        for (int y = 0; y < h; ++y) {
            std::uint8_t* line = p.scanLine(y);
            const std::uint8_t* src = base + y * rs;
            // A contiguous row is copied with a single memcpy of w bytes; a strided row is copied
            // element by element.
            if (cs == 1) {
                std::memcpy(line, src, static_cast<std::size_t>(w));
            } else {
                for (int x = 0; x < w; ++x) {
                    line[x] = src[x * cs];
                }
            }
        }
        return p;
    }
    // Only colour arrays reach this point. Each engine pixel takes four bytes (blue, green, red,
    // then a zero byte), so numpy's R, G, B at offsets 0, ks and 2 * ks are written in reverse:
    // (200, 100, 50) becomes 50, 100, 200, 0.
    Picture p(w, h, PixelFormat::pf32bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* line = p.scanLine(y);
        const std::uint8_t* src = base + y * rs;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* px = src + x * cs;
            line[4 * x] = px[2 * ks];
            line[4 * x + 1] = px[ks];
            line[4 * x + 2] = px[0];
            line[4 * x + 3] = 0;
        }
    }
    return p;
}

// Entry point for arguments declared as plain Python objects. Anything that is not a numpy array,
// such as a list of lists, is refused with its type name (for example "list") rather than
// converted.
Picture pictureOfObject(const py::object& image) {
    if (!py::isinstance<py::array>(image)) {
        throw Error("Ожидался рисунок в виде массива numpy, получен объект типа " +
                    py::str(py::type::of(image).attr("__name__")).cast<std::string>() + ".");
    }
    return pictureOf(image.cast<py::array>());
}

// Whether a palette entry of a 1-bit picture is drawn black: the darker half of the grey scale,
// so a picture of any two colours reads as particles where it is dark.
bool isDark(Rgb c) {
    // A 1-bit picture keeps its palette, so which bit stands for particle depends on the colours:
    // an entry whose grey is below 128 counts as dark. The palette {white, black} therefore maps
    // bit 0 to False and bit 1 to True.
    return greyOf(c) < 128;
}

// The reverse of pictureOf for the three engine formats. Each result is a newly allocated
// C-ordered array, so element (y, x) sits at y * w + x, times 3 for colour.
py::array arrayOf(const Picture& p) {
    const auto h = static_cast<py::ssize_t>(p.height());
    const auto w = static_cast<py::ssize_t>(p.width());
    switch (p.format()) {
        case PixelFormat::pf1bit: {
            py::array_t<bool> out({h, w});
            bool* dst = out.mutable_data();
            // Used when the palette has fewer than two entries: bit 0 reads black (True) and bit 1
            // white (False), the layout pictureOf writes.
            bool dark[2] = {true, false};
            for (std::size_t i = 0; i < 2 && i < p.palette().size(); ++i) {
                dark[i] = isDark(p.palette()[i]);
            }
            // The output array is allocated and its pointer taken while the lock is held; only the
            // filling runs without it.
            py::gil_scoped_release release;
            for (int y = 0; y < p.height(); ++y) {
                const std::uint8_t* line = p.scanLine(y);
                bool* row = dst + y * w;
                for (int x = 0; x < p.width(); ++x) {
                    // Pixel x is bit 7 - (x & 7) of byte x >> 3, the most significant bit first: x
                    // = 10 reads bit 5 of byte 1. That bit then picks the entry of dark.
                    row[x] = dark[(line[x >> 3] >> (7 - (x & 7))) & 1];
                }
            }
            return out;
        }
        case PixelFormat::pf8bit: {
            // An 8-bit picture comes back as its raw indices. The colours go separately through
            // paletteArrayOf, so the array alone does not carry the palette.
            py::array_t<std::uint8_t> out({h, w});
            std::uint8_t* dst = out.mutable_data();
            py::gil_scoped_release release;
            for (int y = 0; y < p.height(); ++y) {
                std::memcpy(dst + y * w, p.scanLine(y), static_cast<std::size_t>(w));
            }
            return out;
        }
        case PixelFormat::pf32bit: {
            py::array_t<std::uint8_t> out({h, w, py::ssize_t{3}});
            std::uint8_t* dst = out.mutable_data();
            py::gil_scoped_release release;
            for (int y = 0; y < p.height(); ++y) {
                const std::uint8_t* line = p.scanLine(y);
                std::uint8_t* row = dst + y * w * 3;
                for (int x = 0; x < p.width(); ++x) {
                    // Undoes the byte order pictureOf wrote: engine bytes 2, 1 and 0 become R, G
                    // and B, and the fourth byte is dropped.
                    row[3 * x] = line[4 * x + 2];
                    row[3 * x + 1] = line[4 * x + 1];
                    row[3 * x + 2] = line[4 * x];
                }
            }
            return out;
        }
    }
    // Reached only for a format value outside the three cases the switch handles.
    throw Error("Неизвестный формат рисунка.");
}

py::array paletteArrayOf(const std::vector<Rgb>& palette) {
    // One row per palette entry in entry order, so row i is the colour of index i in the array
    // imread returns.
    py::array_t<std::uint8_t> out({static_cast<py::ssize_t>(palette.size()), py::ssize_t{3}});
    auto v = out.mutable_unchecked<2>();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        v(i, 0) = static_cast<std::uint8_t>(redOf(palette[i]));
        v(i, 1) = static_cast<std::uint8_t>(greenOf(palette[i]));
        v(i, 2) = static_cast<std::uint8_t>(blueOf(palette[i]));
    }
    return out;
}

// Everything is checked before any entry is read: the palette must be an (N, 3) uint8 array with 1
// to 256 rows. A (256, 4) array, a float array and an empty (0, 3) array are all refused.
std::vector<Rgb> paletteOf(const py::array& a) {
    if (a.ndim() != 2 || a.shape(1) != 3 || !a.dtype().is(py::dtype::of<std::uint8_t>()) ||
        a.shape(0) < 1 || a.shape(0) > 256) {
        throw Error(
            "Палитра должна быть массивом uint8 формы (N, 3), N от 1 до 256; получен "
            "массив формы " +
            shapeText(a) + " типа " + dtypeText(a) + ".");
    }
    // unchecked<2> reads through the array's strides without bounds checks, which is why the shape
    // had to be validated first.
    const auto v = py::array_t<std::uint8_t>::ensure(a).unchecked<2>();
    std::vector<Rgb> palette;
    for (py::ssize_t i = 0; i < v.shape(0); ++i) {
        palette.push_back(makeRgb(v(i, 0), v(i, 1), v(i, 2)));
    }
    return palette;
}

// Binary-only operations call this after conversion, so the message can name the kind that
// arrived: 8-bit is reported as grey, and any other non-1-bit format as colour.
void requireBinary(const Picture& p, const char* operation) {
    if (p.format() != PixelFormat::pf1bit) {
        throw Error(std::string("Операция «") + operation +
                    "» работает только с бинарным рисунком (массив bool), а получен " +
                    (p.format() == PixelFormat::pf8bit ? "полутоновый (uint8)" : "цветной") +
                    ": сначала выполните бинаризацию.");
    }
}

// Runs an engine routine on a copy of the image without the interpreter lock and gives the
// resulting picture back as an array.
template <typename Work>
py::array processed(const py::object& image, Work&& work) {
    // The copy is made while the lock is held (pictureOf drops it only for the pixels). work then
    // runs with the lock released, so it must not touch Python objects. arrayOf needs the lock
    // back to allocate the result.
    Picture picture = pictureOfObject(image);
    {
        py::gil_scoped_release release;
        work(picture);
    }
    return arrayOf(picture);
}

// ---------------------------------------------------------------------------------------------
// Calibration and the decimal separator

// The separator the locale's numbers use, as velmora-cli takes it: the numeric category is only
// looked at and put back.
char localeSeparator() {
    // Calling setlocale with nullptr only asks for the current setting. The name is copied into
    // saved because the next setlocale call may overwrite the buffer it returned.
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = current ? current : "C";
    char separator = '.';
    // The environment's locale is switched in for the whole process just long enough to read its
    // decimal point. Any mark other than "." counts as a comma; if the environment names no usable
    // locale, the result stays '.'.
    if (std::setlocale(LC_NUMERIC, "")) {
        separator = std::string_view(std::localeconv()->decimal_point) == "." ? '.' : ',';
    }
    // The saved category is put back even when the query failed, so callers keep the numeric
    // locale they had before.
    std::setlocale(LC_NUMERIC, saved.c_str());
    return separator;
}

// None asks the locale. An explicit value must be exactly "," or "."; ";" and ", " are refused,
// and for the accepted values the single character is returned.
char separatorOf(const std::optional<std::string>& separator) {
    if (!separator) {
        return localeSeparator();
    }
    if (*separator != "," && *separator != ".") {
        throw Error("Десятичный разделитель должен быть ',' или '.', получено \"" + *separator +
                    "\".");
    }
    return (*separator)[0];
}

// spacing: one pixel size, or (row spacing, column spacing) as scikit-image gives it; unit one of
// км м см мм мкм нм. calibration: a name in a calibration store (Tarirations.ini by default).
// Nothing given: the program's default calibration.
TTariration tarirationOf(const py::object& spacing, const std::optional<std::string>& unit,
                         const std::optional<std::string>& calibration,
                         const std::optional<std::filesystem::path>& calibrations, char separator) {
    // direct becomes true as soon as either spacing or unit is given. So unit alone still counts
    // as the direct way and fails the "together" check below, rather than falling back to the
    // default calibration.
    const bool direct = !spacing.is_none() || unit;
    if (direct && calibration) {
        throw Error("Укажите либо spacing и unit, либо calibration, но не оба способа сразу.");
    }
    // A store path without a name would otherwise be ignored silently, so it is refused.
    if (calibrations && !calibration) {
        throw Error("calibrations= указывает файл калибровок и нужен вместе с calibration=.");
    }
    if (calibration) {
        // Without calibrations= the default store file name is looked up relative to the process's
        // current directory.
        const std::filesystem::path path =
            calibrations.value_or(std::filesystem::path(std::string(kTarirationsFileName)));
        const IniFile store(path);
        if (!store.exists()) {
            throw Error("Файл калибровок " + path.string() + " не найден.");
        }
        if (!store.sectionExists(*calibration)) {
            throw Error("В файле калибровок " + path.string() + " нет калибровки \"" +
                        *calibration + "\".");
        }
        // The loader collects sizes that fail to parse instead of throwing; only the first is
        // reported, with its key and text, so the user can find it in the file.
        TarirationLoad load = loadTariration(store, *calibration, separator);
        if (!load.BadSizes.empty()) {
            throw Error("Калибровка \"" + *calibration + "\" в " + path.string() + ": " +
                        load.BadSizes.front().Key + "=" + load.BadSizes.front().Text +
                        " не является положительным числом.");
        }
        return load.Tariration;
    }
    TTariration tariration;
    // Neither way was given, so a default-constructed TTariration, the program's default
    // calibration, is returned unchanged.
    if (!direct) {
        return tariration;
    }
    if (spacing.is_none() || !unit) {
        throw Error("spacing и unit задаются вместе.");
    }
    // The unit name gives the rate stored as both XRate and YRate; any name outside the listed
    // metric units is refused.
    const std::optional<float> rate = RateOfUnitName(*unit);
    if (!rate) {
        throw Error("Неизвестная единица \"" + *unit + "\": допустимы км, м, см, мм, мкм, нм.");
    }
    double dy = 0;
    double dx = 0;
    std::string name;
    // A str is itself a Python sequence, so it is excluded here and goes to the single-value
    // branch, where float() parses it.
    if (py::isinstance<py::sequence>(spacing) && !py::isinstance<py::str>(spacing)) {
        const auto pair = spacing.cast<std::vector<double>>();
        if (pair.size() != 2) {
            throw Error("spacing должен быть числом или парой (по строкам, по столбцам).");
        }
        // The order follows scikit-image: spacing=(0.5, 0.25) gives dy = 0.5 (between rows) and dx
        // = 0.25 (between columns). The name is built from dx alone, so with unit мкм it reads
        // "0.25 мкм".
        dy = pair[0];
        dx = pair[1];
        name = py::str(py::float_(dx)).cast<std::string>();
    } else {
        // A text is taken as Python's float() takes it, so "0.20" keeps its spelling in the
        // calibration's name as on the command line.
        dy = dx = py::float_(spacing).cast<double>();
        // The name velmora-cli gives a calibration of --pixel-size V --unit U: "V U".
        name = py::str(spacing).cast<std::string>();
    }
    // The check comes after the name is built, and the message shows the caller's spacing as
    // Python prints it. spacing=(1, 0) fails on dx.
    if (!isUsablePixelSize(dx) || !isUsablePixelSize(dy)) {
        throw Error("Размер пикселя должен быть положительным числом, получено " +
                    py::str(spacing).cast<std::string>() + ".");
    }
    // Value and unit are joined by one space: spacing 0.2 with мм gives "0.2 мм", while spacing
    // "0.20" gives "0.20 мм".
    tariration.Name = name + " " + *unit;
    // Both pixel sizes are narrowed to float. XValue is the one that filtration and the parameter
    // scaling below use.
    tariration.XValue = static_cast<float>(dx);
    tariration.YValue = static_cast<float>(dy);
    tariration.XRate = tariration.YRate = *rate;
    return tariration;
}

// ---------------------------------------------------------------------------------------------
// Parameters

struct ParameterColumn {
    // The name accepted in params= and used as the dict key in particle_properties.
    const char* key;
    // Member pointer to the measurement flag that switches this column on.
    bool TAutoMeasureFlags::*flag;
    // Member pointer to the particle record's raw value, counted in pixels.
    float TParticle::*field;
    // Sets how the value is calibrated. With length per pixel k, a scale-1 value is multiplied by
    // k and a scale-2 value by k squared: an area of 100 px with k = 0.5 becomes 25.
    int scale;  // 0 none, 1 length, 2 area
};

// In the table's column order (the area first), under the names velmora-cli --params takes.
constexpr ParameterColumn kParameters[] = {
    {"Square", &TAutoMeasureFlags::Square, &TParticle::Square, 2},
    {"Perimeter", &TAutoMeasureFlags::Perimeter, &TParticle::Perimeter, 1},
    {"Smoothness", &TAutoMeasureFlags::Smoothness, &TParticle::Smoothness, 0},
    {"Length", &TAutoMeasureFlags::Length, &TParticle::Length, 1},
    {"Thickness", &TAutoMeasureFlags::Thickness, &TParticle::Thickness, 1},
    {"FormFactor", &TAutoMeasureFlags::FormFactor, &TParticle::FormFactor, 0},
    {"Diameter", &TAutoMeasureFlags::Diameter, &TParticle::Diameter, 1},
    {"DiameterGOST", &TAutoMeasureFlags::DiameterGOST, &TParticle::DiameterGOST, 1},
    {"EllipseAng", &TAutoMeasureFlags::EllipseAng, &TParticle::EllipseAng, 0},
};

// Caliper values come from CalcFeret rather than from the particle record, so they sit in their
// own table with double fields. The order of kCalipers is also the index order of Choice::caliper.
struct CaliperColumn {
    const char* key;
    double TFeret::*field;
};
constexpr CaliperColumn kCalipers[] = {{"FeretMax", &TFeret::FeretMax},
                                       {"FeretMin", &TFeret::FeretMin},
                                       {"FeretAngle", &TFeret::FeretAngle},
                                       {"Convexity", &TFeret::Convexity}};

// Table-level switches rather than particle columns: they turn on the sums row, the means row and
// the grain number.
constexpr const char* kTableKeys[] = {"CalcSums", "CalcMiddles", "CalcNumber"};

// ASCII comparison that ignores case, so "feretmax" and "SQUARE" both match. tolower is given
// unsigned char so bytes above 127 are passed correctly.
bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The comma-separated list for error messages: parameter columns first, then table switches, then
// caliper names.
std::string knownKeys() {
    std::string keys;
    for (const ParameterColumn& p : kParameters) {
        keys += std::string(keys.empty() ? "" : ", ") + p.key;
    }
    for (const char* key : kTableKeys) {
        keys += std::string(", ") + key;
    }
    for (const CaliperColumn& c : kCalipers) {
        keys += std::string(", ") + c.key;
    }
    return keys;
}

// A resolved params= choice: the engine's flags plus one switch per kCalipers entry.
struct Choice {
    TAutoMeasureFlags flags;
    std::array<bool, 4> caliper{};
    // True when at least one caliper column is wanted; that alone decides whether CalcFeret runs.
    bool anyCaliper() const { return caliper[0] || caliper[1] || caliper[2] || caliper[3]; }
};

// "all": every table column with sums, means and grain number (the caliper diameters are asked
// for by name, as velmora-cli --all leaves them out); None: the table's own defaults (area and
// perimeter); else a list of names.
Choice choiceOf(const py::object& params) {
    // Returned untouched for None, so the flags keep TAutoMeasureFlags's own defaults.
    Choice choice;
    if (params.is_none()) {
        return choice;
    }
    // Every flag known to the engine is cleared first, so a list turns on exactly the names it
    // holds: ["Length"] gives a table with Length only, without area or perimeter.
    for (const AutoMeasureFlagKey& key : kAutoMeasureFlagKeys) {
        choice.flags.*key.Member = false;
    }
    std::vector<std::string> names;
    // A plain string other than "all" is refused, so a single parameter must be given in a list,
    // such as ["Square"].
    if (py::isinstance<py::str>(params)) {
        const std::string text = params.cast<std::string>();
        if (text != "all") {
            throw Error(
                "params= принимает \"all\", None или список имён параметров: " + knownKeys() + ".");
        }
        for (const ParameterColumn& p : kParameters) {
            names.emplace_back(p.key);
        }
        for (const char* key : kTableKeys) {
            names.emplace_back(key);
        }
    } else {
        names = params.cast<std::vector<std::string>>();
    }
    // Each name is compared with every engine flag key and every caliper name. A name repeated in
    // the list just sets the same switch again.
    for (const std::string& name : names) {
        bool found = false;
        for (const AutoMeasureFlagKey& key : kAutoMeasureFlagKeys) {
            if (sameKey(key.Key, name)) {
                choice.flags.*key.Member = found = true;
            }
        }
        for (std::size_t i = 0; i < std::size(kCalipers); ++i) {
            if (sameKey(kCalipers[i].key, name)) {
                choice.caliper[i] = found = true;
            }
        }
        // One unknown name aborts the whole choice, so nothing is measured with a list applied
        // only in part.
        if (!found) {
            throw Error("Неизвестный параметр \"" + name + "\"; известны: " + knownKeys() + ".");
        }
    }
    return choice;
}

// ---------------------------------------------------------------------------------------------
// Frames: what one automatic measurement of a scheme leaves for the table

py::tuple frameState(const MeasuredFrame& f) {
    // The records are pickled as their raw bytes, including the entry at index 0, so they can only
    // be restored where TParticle has the same layout. frameFromState checks the byte size against
    // the particle count.
    const auto& records = f.particles.Particles;
    py::bytes data(reinterpret_cast<const char*>(records.data()),
                   records.size() * sizeof(TParticle));
    py::list flags;
    // Flags go out as a list in kAutoMeasureFlagKeys order, and frameFromState reads them back in
    // that order.
    for (const AutoMeasureFlagKey& key : kAutoMeasureFlagKeys) {
        flags.append(f.flags.*key.Member);
    }
    const TTariration& t = f.tariration;
    // Six fields in fixed order: width, height, particle count, record bytes, flags, and the
    // calibration as (name, XValue, YValue, XRate, YRate).
    return py::make_tuple(f.width, f.height, f.particles.ParticleCount, data, flags,
                          py::make_tuple(t.Name, t.XValue, t.YValue, t.XRate, t.YRate));
}

MeasuredFrame frameFromState(const py::tuple& s) {
    // A tuple of any other length is rejected before any field is cast.
    if (s.size() != 6) {
        throw Error("Повреждённое состояние кадра.");
    }
    MeasuredFrame f;
    f.width = s[0].cast<int>();
    f.height = s[1].cast<int>();
    f.particles.ParticleCount = s[2].cast<int>();
    const std::string data = s[3].cast<std::string>();
    // The bytes must hold whole records, exactly one more than the particle count: with
    // ParticleCount 3 they must be 4 * sizeof(TParticle) bytes.
    const std::size_t n = data.size() / sizeof(TParticle);
    if (n != static_cast<std::size_t>(f.particles.ParticleCount) + 1 ||
        data.size() % sizeof(TParticle) != 0) {
        throw Error("Повреждённое состояние кадра.");
    }
    f.particles.Particles.resize(n);
    std::memcpy(f.particles.Particles.data(), data.data(), data.size());
    // Marks the restored records as valid; they come from a measurement that already finished.
    f.particles.LabelsValid = true;
    const auto flags = s[4].cast<std::vector<bool>>();
    // Flags beyond the engine's list are ignored and missing ones keep their defaults, so a state
    // with a different number of flags still loads.
    for (std::size_t i = 0; i < kAutoMeasureFlagKeys.size() && i < flags.size(); ++i) {
        f.flags.*kAutoMeasureFlagKeys[i].Member = flags[i];
    }
    const py::tuple t = s[5].cast<py::tuple>();
    f.tariration.Name = t[0].cast<std::string>();
    f.tariration.XValue = t[1].cast<float>();
    f.tariration.YValue = t[2].cast<float>();
    f.tariration.XRate = t[3].cast<float>();
    f.tariration.YRate = t[4].cast<float>();
    return f;
}

// ---------------------------------------------------------------------------------------------
// Scheme replay: the command line's headless host, one picture replaced step by step

struct SchemeResult {
    // image holds the final picture or None, and frames is filled by the host during replay. The
    // remaining fields copy the ReplayOutcome; ending stays "completed" unless the replay reports
    // otherwise.
    py::object image;
    std::vector<MeasuredFrame> frames;
    std::string ending = "completed";
    int announced = 0;
    int step = 0;
    std::string method;
    std::string message;
    bool printSkipped = false;
};

// Lets a scheme replay act on one picture in memory. Hooks that would show a window or a table do
// nothing, printing only records that it was asked for, and each measurement is appended to the
// caller's frame list.
class ArrayReplayHost : public ReplayHost {
public:
    // frames is held by reference, so the vector must outlive the host; run_scheme passes the
    // result's own list.
    ArrayReplayHost(Picture picture, const TTariration& tariration,
                    std::vector<MeasuredFrame>& frames)
        : picture_(std::move(picture)), tariration_(tariration), frames_(frames) {}

    Picture* currentPicture() override { return &picture_; }
    ParticleLabels* currentLabels() override { return &labels_; }
    // Opening a copy keeps the same picture but drops its particle labels, so the next measurement
    // labels the picture afresh.
    void openCopyOfCurrent() override { labels_ = ParticleLabels{}; }
    void currentPictureChanged() override {}
    TTariration& currentTariration() override { return tariration_; }
    TAutoMeasureFlags& autoMeasureFlags() override { return flags_; }
    // Each measurement step stores a snapshot of the current picture, labels, flags and
    // calibration as a new frame. Later steps carry on with the picture as the scheme left it.
    void runAutomaticMeasurement() override {
        frames_.push_back(measureFrame(picture_, labels_, flags_, tariration_));
    }
    // A step that needs an existing table finds one as soon as any measurement has run.
    bool hasCurrentTable() const override { return !frames_.empty(); }
    // Nothing is printed; the flag tells the caller that a print step was reached.
    void printTable() override { printSkipped = true; }
    void showTable() override {}

    Picture& picture() { return picture_; }
    bool printSkipped = false;

private:
    Picture picture_;
    ParticleLabels labels_;
    TTariration tariration_;
    TAutoMeasureFlags flags_;
    std::vector<MeasuredFrame>& frames_;
};

struct Scheme {
    // The parsed scheme, kept so that one read serves every replay and can be pickled.
    std::string source;  // the file it was read from, for messages
    IniDocument document;
};

// Accepts either a Scheme, which is cast into a copy, or anything castable to a path, which is
// read from disk with the lock released.
Scheme schemeOf(const py::object& scheme) {
    if (py::isinstance<Scheme>(scheme)) {
        return scheme.cast<Scheme>();
    }
    // The path is cast before the lock is released, because the cast reads a Python object.
    const auto path = scheme.cast<std::filesystem::path>();
    Scheme s;
    s.source = path.string();
    py::gil_scoped_release release;
    // A missing file gets its own message here; errors from loadScheme cover files that exist but
    // hold no valid scheme.
    if (!IniFile(path).exists()) {
        throw Error("Файл схемы " + path.string() + " не найден.");
    }
    s.document = loadScheme(path);
    return s;
}

// ---------------------------------------------------------------------------------------------
// The measurement table

std::string tableText(const MeasurementTable& table) {
    // The caption line, then one line per table row, with cells joined by ';' and no separator
    // after the last cell.
    std::string text = table.caption();
    text += '\n';
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.colCount(); ++c) {
            if (c > 0) {
                text += ';';
            }
            table.appendCell(text, r, c);
        }
        text += '\n';
    }
    return text;
}

// Only the extension decides, and case is ignored: "report.XLSX" is a workbook, while "report.xls"
// and names without an extension go to CSV.
bool isWorkbookPath(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext == ".xlsx";
}

// A cell without a number becomes Python None rather than NaN.
py::object optionalNumber(std::optional<double> v) {
    return v ? py::object(py::float_(*v)) : py::object(py::none());
}

// Reads one fixed row (sums or means) into a dict keyed by column header. Columns 0 and 1 (frame
// and particle) are skipped, and cells without a number are left out, so the dict may have fewer
// keys than the table has columns.
py::dict fixedRowOf(const MeasurementTable& table, int row) {
    py::dict out;
    for (int c = 2; c < table.colCount(); ++c) {
        const std::optional<double> v = table.cellValue(row, c);
        if (v) {
            out[py::str(table.cell(MeasurementTable::kHeaderRow, c))] = *v;
        }
    }
    return out;
}

py::dict tableColumns(const MeasurementTable& table) {
    // Particle rows start after the fixed rows and RowTotal counts only them, so particle i is
    // table row first + i.
    const int first = MeasurementTable::kFixedRows;
    const int n = table.RowTotal();
    py::dict out;
    py::array_t<std::int32_t> frame(n);
    py::array_t<std::int32_t> particle(n);
    std::vector<py::array_t<double>> values;
    // One double array per parameter column from column 2 on; values[k] belongs to column k + 2.
    for (int c = 2; c < table.colCount(); ++c) {
        values.emplace_back(n);
    }
    {
        // All arrays are allocated and their pointers taken while the lock is held; the loop below
        // fills them with it released.
        auto fr = frame.mutable_unchecked<1>();
        auto pa = particle.mutable_unchecked<1>();
        std::vector<double*> dst;
        for (auto& v : values) {
            dst.push_back(v.mutable_data());
        }
        py::gil_scoped_release release;
        int currentFrame = 0;
        for (int i = 0; i < n; ++i) {
            // Only some rows carry a frame number, so the last one seen is carried down: frame
            // cells 1, -, -, 2, - give 1, 1, 1, 2, 2. Rows before any number count as frame 1.
            const std::optional<double> f = table.cellValue(first + i, 0);
            if (f) {
                currentFrame = static_cast<int>(*f);
            } else if (currentFrame == 0) {
                currentFrame = 1;
            }
            fr(i) = currentFrame;
            // A row without a particle number gets 0, and a parameter cell without a number
            // becomes NaN, so every column keeps length n.
            pa(i) = static_cast<std::int32_t>(table.cellValue(first + i, 1).value_or(0));
            for (std::size_t k = 0; k < dst.size(); ++k) {
                dst[k][i] = table.cellValue(first + i, static_cast<int>(k) + 2)
                                .value_or(std::numeric_limits<double>::quiet_NaN());
            }
        }
    }
    // The two index columns get fixed keys; every other key is the column's header text, as the
    // table shows it.
    out["Кадр"] = frame;
    out["Частица"] = particle;
    for (int c = 2; c < table.colCount(); ++c) {
        out[py::str(table.cell(MeasurementTable::kHeaderRow, c))] = values[c - 2];
    }
    return out;
}

// The file is written with the lock released. The separator reaches only the workbook writer,
// which uses it to tell number cells from text; the CSV writer gets the cells as they are.
void writeTable(const MeasurementTable& table, const std::filesystem::path& path, char separator) {
    py::gil_scoped_release release;
    if (isWorkbookPath(path)) {
        writeTableWorkbook(path, gridOf(table), table.caption(), table.TableName(), separator);
    } else {
        writeTableCsv(path, gridOf(table), table.caption());
    }
}

// ---------------------------------------------------------------------------------------------
// Grain size

py::dict planimetricDict(const PlanimetricCount& c) {
    py::dict d;
    d["inside"] = c.Inside;
    d["intercepted"] = c.Intercepted;
    d["corner_grains"] = c.CornerGrains;
    d["equivalent"] = c.Equivalent;
    d["field_area_mm2"] = c.FieldAreaMm2;
    d["grains_per_mm2"] = c.GrainsPerMm2;
    d["g_astm"] = c.GAstm;
    d["g_iso"] = c.GIso;
    d["grain_count"] = c.GrainCount;
    d["grain_area_px"] = c.GrainAreaPx;
    return d;
}

py::dict interceptDict(const InterceptCount& c) {
    py::dict d;
    d["length_px"] = c.LengthPx;
    d["grain_length_px"] = c.GrainLengthPx;
    d["intercepts"] = c.Intercepts;
    d["mean_intercept_px"] = c.MeanInterceptPx;
    d["mean_intercept_mm"] = c.MeanInterceptMm;
    d["g_astm"] = c.GAstm;
    d["g_iso"] = c.GIso;
    return d;
}

py::dict statisticsDict(const FieldStatistics& s) {
    py::dict d;
    d["fields"] = s.Fields;
    d["mean"] = s.Mean;
    d["std"] = s.StandardDeviation;
    d["ci95"] = s.ConfidenceInterval95;
    d["relative_accuracy_percent"] = s.RelativeAccuracyPercent;
    d["more_fields_advised"] = s.MoreFieldsAdvised;
    return d;
}

}  // namespace

// Every binding is registered once, at import. VelmoraError is derived from ValueError, so a
// caller catching ValueError also catches every engine message.
PYBIND11_MODULE(_core, m) {
    m.doc() = "The Velmora engine on numpy arrays (the compiled half of the velmora package).";
    m.attr("__version__") = VELMORA_VERSION;
    py::register_exception<Error>(m, "VelmoraError", PyExc_ValueError).doc() =
        "An error of the engine; its text is the engine's message for the user.";

    // --- files ----------------------------------------------------------------------------
    m.def(
        "imread",
        [](const std::filesystem::path& path, bool returnPalette) -> py::object {
            // The file is decoded with the lock released; turning it into an array needs the lock
            // back, because arrayOf allocates Python objects.
            DecodedImage decoded;
            {
                py::gil_scoped_release release;
                decoded = readImageFile(path);
            }
            py::array array = arrayOf(decoded.picture);
            if (!returnPalette) {
                return array;
            }
            py::object palette = py::none();
            // Only 8-bit pictures report a palette; for bool and colour pictures the tuple's
            // second item is None.
            if (decoded.picture.format() == PixelFormat::pf8bit) {
                palette = paletteArrayOf(decoded.picture.palette());
            }
            return py::make_tuple(array, palette);
        },
        py::arg("path"), py::arg("return_palette") = false,
        R"(Read a picture file (BMP, TIFF, PNG or JPEG, told by its first bytes).

Returns a bool array (rows, columns) for a 1-bit picture, True where it is black (particle);
a uint8 array (rows, columns) of palette indices for an 8-bit or grey picture; a uint8 array
(rows, columns, 3) in RGB order for colour. With return_palette=True returns (array, palette),
palette a uint8 (N, 3) RGB array for 8-bit pictures and None otherwise.
Raises VelmoraError with the reader's message for a missing, damaged or unknown file.)");

    m.def(
        "imwrite",
        [](const std::filesystem::path& path, const py::array& image,
           const std::optional<py::array>& palette, int bits) {
            // The palette is parsed before the picture, so pictureOf can attach it to the 8-bit
            // picture while copying.
            std::vector<Rgb> colours;
            if (palette) {
                colours = paletteOf(*palette);
            }
            Picture picture = pictureOf(image, palette ? &colours : nullptr);
            // The kind is only known after conversion, so a palette given with a bool or colour
            // array is refused here, after the copy.
            if (palette && picture.format() != PixelFormat::pf8bit) {
                throw Error("Палитра задаётся только для полутонового рисунка (uint8).");
            }
            if (bits != 0 && bits != 24) {
                throw Error(
                    "bits= принимает 0 (формат рисунка) или 24 (цветной BMP без "
                    "четвёртого байта).");
            }
            // The file kind follows the name's extension. bits=24 is allowed only when that kind
            // is BMP and the picture is colour, so bits=24 for "out.png" is refused.
            const ImageFileKind kind = writeKindForName(path);
            if (bits == 24 &&
                (kind != ImageFileKind::bmp || picture.format() != PixelFormat::pf32bit)) {
                throw Error("bits=24 — только для цветного рисунка в файле BMP.");
            }
            // All refusals have been checked by now; only the write itself runs without the lock.
            py::gil_scoped_release release;
            writeImageFile(path, picture, kind, bits);
        },
        py::arg("path"), py::arg("image"), py::arg("palette") = py::none(), py::arg("bits") = 0,
        R"(Write a picture: PNG or TIFF (LZW) when the name ends in .png, .tif or .tiff, else BMP.

Written losslessly in the array's own kind: bool as 1-bit, uint8 as 8-bit (with `palette`, a
uint8 (N, 3) RGB array, or a grey ramp), (rows, columns, 3) uint8 as colour. bits=24 writes a
colour BMP of three bytes a pixel. The file is written whole or not at all.)");

    // --- processing ------------------------------------------------------------------------
    m.def(
        "brightness_contrast",
        [](const py::object& image, const py::object& brightness, const py::object& contrast) {
            // A sequence must hold exactly three ints, in R, G, B order; a single number is used
            // for all three channels, so brightness=10 becomes (10, 10, 10).
            const auto channels = [](const py::object& v) {
                if (py::isinstance<py::sequence>(v)) {
                    const auto rgb = v.cast<std::vector<int>>();
                    if (rgb.size() != 3) {
                        throw Error(
                            "Яркость и контрастность задаются числом или тройкой (R, G, "
                            "B).");
                    }
                    return std::array<int, 3>{rgb[0], rgb[1], rgb[2]};
                }
                const int d = v.cast<int>();
                return std::array<int, 3>{d, d, d};
            };
            const std::array<int, 3> b = channels(brightness);
            const std::array<int, 3> c = channels(contrast);
            // All six offsets are checked before anything is copied, so one channel out of range
            // refuses the whole call.
            for (int v : {b[0], b[1], b[2], c[0], c[1], c[2]}) {
                if (v < -255 || v > 255) {
                    throw Error(
                        "Сдвиг яркости или контрастности должен быть от -255 до 255, "
                        "получено " +
                        std::to_string(v) + ".");
                }
            }
            // The ID1 fields take the brightness offsets and the ID2 fields the contrast offsets.
            ImageStateOffsets offsets;
            offsets.ID1Red = b[0];
            offsets.ID1Green = b[1];
            offsets.ID1Blue = b[2];
            offsets.ID2Red = c[0];
            offsets.ID2Green = c[1];
            offsets.ID2Blue = c[2];
            // Source and destination are the same picture, so the adjustment is applied in place
            // on the copy.
            return processed(image, [&](Picture& p) { ApplyImageState(p, p, offsets); });
        },
        py::arg("image"), py::arg("brightness") = 0, py::arg("contrast") = 0,
        R"(Brightness, then contrast, as the program's dialog applies them.

brightness and contrast are offsets from -255 to 255, one for all channels or (R, G, B) for a
colour picture (a grey picture takes the red ones). Brightness adds the offset, clamped to
0..255; a positive contrast moves the halves 0..127 and 128..255 apart, a negative one towards
the middle. Binary pictures come back unchanged.)");

    m.def(
        "binarize",
        [](const py::object& image, int left, int right) {
            // The window must be ordered and lie within the grey range. left = right picks a
            // single level: left = right = 0 marks only pure black.
            if (left < 0 || right > 255 || left > right) {
                throw Error(
                    "Границы бинаризации должны удовлетворять 0 <= left <= right <= 255, "
                    "получено left=" +
                    std::to_string(left) + ", right=" + std::to_string(right) + ".");
            }
            return processed(image, [&](Picture& p) { Binarization(p, left, right); });
        },
        py::arg("image"), py::arg("left"), py::arg("right"),
        R"(Binarize by a window of grey levels: True (black) where left <= level <= right.

The level of a uint8 pixel is its value, of a colour pixel (R + G + B) // 3. A bool array comes
back unchanged.)");

    m.def(
        "threshold",
        [](const py::object& image, const std::string& method, double percentile) {
            // The engine resolves the name. multiotsu is refused here because it yields several
            // levels; threshold_multiotsu returns those.
            const auto chosen = segmentation::thresholdMethodNamed(method);
            if (!chosen || *chosen == segmentation::ThresholdMethod::MultiOtsu) {
                throw Error(
                    "Метод порога должен быть otsu, triangle, isodata, li, minerror, "
                    "mean или percentile (для multiotsu — threshold_multiotsu), получено "
                    "\"" +
                    method + "\".");
            }
            // The histogram is taken from the engine picture, so colour pixels enter at the level
            // binarize uses.
            const Picture p = pictureOfObject(image);
            py::gil_scoped_release release;
            return segmentation::autoThreshold(segmentation::levelHistogram(p), *chosen,
                                               percentile);
        },
        py::arg("image"), py::arg("method") = "otsu", py::arg("percentile") = 50.0,
        R"(Automatic threshold from the grey-level histogram, as scikit-image's threshold_*.

method: otsu, triangle, isodata, li, minerror (Kittler-Illingworth), mean or percentile
(`percentile` per cent below). Returns the integer level t: the dark class is level <= t.)");

    m.def(
        "threshold_multiotsu",
        [](const py::object& image, int classes) {
            // 2 to 4 classes give 1 to 3 thresholds.
            if (classes < 2 || classes > 4) {
                throw Error("Число классов должно быть от 2 до 4, получено " +
                            std::to_string(classes) + ".");
            }
            const Picture p = pictureOfObject(image);
            py::gil_scoped_release release;
            return segmentation::multiOtsuThresholds(segmentation::levelHistogram(p), classes);
        },
        py::arg("image"), py::arg("classes") = 3,
        R"(Multi-level Otsu thresholds (2 to 4 classes): classes - 1 increasing levels; class k
(from 0) holds the levels in (t[k-1], t[k]].)");

    m.def(
        "binarize_auto",
        [](const py::object& image, const std::string& method, const std::string& particles,
           int classes, std::optional<int> cls, double percentile) {
            const auto chosen = segmentation::thresholdMethodNamed(method);
            if (!chosen) {
                throw Error(
                    "Метод порога должен быть otsu, multiotsu, triangle, isodata, li, "
                    "minerror, mean или percentile, получено \"" +
                    method + "\".");
            }
            if (particles != "dark" && particles != "bright") {
                throw Error("particles= принимает \"dark\" или \"bright\", получено \"" +
                            particles + "\".");
            }
            // Any other spelling was refused above, so bright is false exactly for "dark".
            const bool bright = particles == "bright";
            // The class checks apply only to multiotsu; for the other methods classes and cls are
            // ignored, even when out of range.
            if (*chosen == segmentation::ThresholdMethod::MultiOtsu &&
                (classes < 2 || classes > 4 || (cls && (*cls < 1 || *cls > classes)))) {
                throw Error("multiotsu: classes от 2 до 4, класс от 1 до classes.");
            }
            Picture p = pictureOfObject(image);
            segmentation::LevelWindow window;
            {
                py::gil_scoped_release release;
                const auto histogram = segmentation::levelHistogram(p);
                if (*chosen == segmentation::ThresholdMethod::MultiOtsu) {
                    const auto t = segmentation::multiOtsuThresholds(histogram, classes);
                    // cls counts from 1 while the engine's classes count from 0. Without cls, dark
                    // particles take the darkest class (0) and bright ones the brightest (classes
                    // - 1): classes=3 with particles="bright" gives k = 2.
                    const int k = cls ? *cls - 1 : (bright ? classes - 1 : 0);
                    window = segmentation::windowOfClass(t, k);
                } else {
                    // With a single threshold, windowOfClass turns it into the window on the side
                    // that bright chooses.
                    window = segmentation::windowOfClass(
                        segmentation::autoThreshold(histogram, *chosen, percentile), bright);
                }
                // The window is applied to the same copy. Its bounds are returned, so a caller can
                // repeat the result with binarize(left, right).
                Binarization(p, window.Left, window.Right);
            }
            return py::make_tuple(arrayOf(p), window.Left, window.Right);
        },
        py::arg("image"), py::arg("method") = "otsu", py::arg("particles") = "dark",
        py::arg("classes") = 3, py::arg("cls") = py::none(), py::arg("percentile") = 50.0,
        R"(Binarize with the window an automatic threshold gives, as velmora-cli binarize --auto.

particles="dark" makes the dark class True (black), "bright" the bright one; multiotsu makes
class `cls` (1 the darkest) True. Returns (mask, left, right).)");

    m.def(
        "negative", [](const py::object& image) { return processed(image, Negativate); },
        py::arg("image"),
        R"(The negative: every value v becomes 255 - v; a bool array is inverted.)");

    // A factory: each call returns a binding lambda with its three switches captured by value, so
    // the four functions below share one body.
    const auto morph = [](bool erode, bool dilate, bool twice) {
        return [=](const py::object& image, int n) {
            if (n < 0) {
                throw Error("Число шагов морфологии не может быть отрицательным.");
            }
            // The check runs inside the work on the converted copy, so a grey or colour array is
            // refused only after it has been copied.
            return processed(image, [&](Picture& p) {
                requireBinary(p, "морфология");
                // Without twice, erode and dilate pass their own switches in one call. Opening and
                // closing run two one-direction passes of n each, in the order that defines them.
                if (!twice) {
                    MorphoChange(p, erode, dilate, n);
                } else if (erode) {  // opening
                    MorphoChange(p, true, false, n);
                    MorphoChange(p, false, true, n);
                } else {  // closing
                    MorphoChange(p, false, true, n);
                    MorphoChange(p, true, false, n);
                }
            });
        };
    };
    // The shared end of the four docstrings; each m.def puts its own operation's name in front.
    const char* morphDoc =
        "with the plus-shaped 3 x 3 element on a bool array: n + 1 steps (n = 1 moves the "
        "outline by 2 pixels), as velmora-cli morph.";
    m.def("erode", morph(true, false, false), py::arg("image"), py::arg("n") = 0,
          (std::string("Erosion of the particles ") + morphDoc).c_str());
    m.def("dilate", morph(false, true, false), py::arg("image"), py::arg("n") = 0,
          (std::string("Dilation of the particles ") + morphDoc).c_str());
    m.def("opening", morph(true, false, true), py::arg("image"), py::arg("n") = 0,
          (std::string("Opening (erosion, then dilation) ") + morphDoc).c_str());
    m.def("closing", morph(false, true, true), py::arg("image"), py::arg("n") = 0,
          (std::string("Closing (dilation, then erosion) ") + morphDoc).c_str());

    m.def(
        "sweep",
        [](const py::object& image, std::optional<std::int64_t> black,
           std::optional<std::int64_t> white) {
            // At least one size is required. int64 lets sizes beyond 32 bits through, and negative
            // sizes are refused.
            if (!black && !white) {
                throw Error("Укажите black=, white= или оба.");
            }
            if ((black && *black < 0) || (white && *white < 0)) {
                throw Error("Размер удаляемых объектов не может быть отрицательным.");
            }
            return processed(image, [&](Picture& p) {
                requireBinary(p, "удаление мелких объектов");
                // Particles are swept before holes, so a hole is judged after the small particles
                // inside it have already become background.
                if (black) {
                    TrashSweep(p, true, *black);
                }
                if (white) {
                    TrashSweep(p, false, *white);
                }
            });
        },
        py::arg("image"), py::arg("black") = py::none(), py::arg("white") = py::none(),
        R"(Small-object removal on a bool array: particles (True regions, 4-connected) of at most
`black` pixels become background, then holes of at most `white` pixels become particle.
0 removes nothing.)");

    m.def(
        "edge_correction",
        [](const py::object& image) {
            return processed(image, [](Picture& p) {
                requireBinary(p, "коррекция краёв");
                IncompleteClean(p);
            });
        },
        py::arg("image"),
        R"(Removes the particles cut by the picture's border (like skimage's clear_border).)");

    m.def(
        "filtration",
        [](const py::object& image, const std::string& parameter, double low, double high,
           const py::object& spacing, const std::optional<std::string>& unit,
           const std::optional<std::string>& calibration,
           const std::optional<std::filesystem::path>& calibrations,
           const std::optional<std::string>& separator) {
            // 0 means no match; a match sets the dialog's number, counted from 1 and compared
            // ignoring case: "Square" gives 1, "Smoothness" 5, "EllipseAng" 9.
            int type = 0;
            // The filtration's type numbers follow the dialog's list, not the table's columns.
            constexpr const char* kTypes[] = {"Square",    "Perimeter",    "Length",
                                              "Thickness", "Smoothness",   "FormFactor",
                                              "Diameter",  "DiameterGOST", "EllipseAng"};
            for (std::size_t i = 0; i < std::size(kTypes); ++i) {
                if (sameKey(kTypes[i], parameter)) {
                    type = static_cast<int>(i) + 1;
                }
            }
            if (type == 0) {
                throw Error("Неизвестный параметр фильтрации \"" + parameter +
                            "\": Square, Perimeter, Length, Thickness, Smoothness, FormFactor, "
                            "Diameter, DiameterGOST или EllipseAng.");
            }
            const float from = static_cast<float>(low);
            const float to = static_cast<float>(high);
            // The tests are written with negation so NaN bounds fail too; equal bounds such as low
            // = high = 5 are refused.
            if (!(from >= 0) || !(from < to)) {
                throw Error("Границы фильтрации: 0 <= low < high.");
            }
            // The calibration is resolved before the picture is copied, so a calibration error
            // costs no copy. Only its XValue reaches the filtration.
            const TTariration t =
                tarirationOf(spacing, unit, calibration, calibrations, separatorOf(separator));
            int removed = 0;
            py::array out = processed(image, [&](Picture& p) {
                requireBinary(p, "фильтрация");
                ParticleLabels labels;
                // labels is new and local to this call. removed is captured by reference and read
                // after processed returns.
                removed = Filtration(p, labels, type, from, to, t.XValue);
            });
            return py::make_tuple(out, removed);
        },
        py::arg("image"), py::arg("parameter"), py::arg("low"), py::arg("high"), py::kw_only(),
        py::arg("spacing") = py::none(), py::arg("unit") = py::none(),
        py::arg("calibration") = py::none(), py::arg("calibrations") = py::none(),
        py::arg("separator") = py::none(),
        R"(Removes every particle whose parameter lies strictly between low and high in calibrated
units (as velmora-cli filter). Returns (mask, removed).)");

    m.def(
        "crop",
        [](const py::object& image, int sx, int sy, int x, int y) {
            // CropImage takes the corners as (sx, x, sy, y), columns before rows. Corners sharing
            // a row or a column give an empty picture, which is only caught after conversion back
            // to an array.
            py::array out = processed(image, [&](Picture& p) { CropImage(p, sx, x, sy, y); });
            if (out.size() == 0) {
                throw Error(
                    "Углы лежат в одной строке или одном столбце: в вырезанной части нет "
                    "пикселей.");
            }
            return out;
        },
        py::arg("image"), py::arg("sx"), py::arg("sy"), py::arg("x"), py::arg("y"),
        R"(The part between corner points (sx, sy) and (x, y) (column, row), the larger bounds
excluded; what lies outside the picture comes out white (background).)");

    // The keyword defaults are the engine's, so the module draws what velmora-cli grains draws.
    static const segmentation::GrainBoundaryOptions kGrainDefaults;
    m.def(
        "grain_boundaries",
        [](const py::object& image, double sigma, double depth, int gap, int width, int minGrain,
           bool darkGrains, const std::optional<py::array>& seeds) {
            // Each range is written as a positive test under !, so NaN sigma or depth fails too;
            // min_grain has only a lower bound.
            if (!(sigma >= 0 && sigma <= 100) || !(depth >= 0 && depth <= 255) || gap < 0 ||
                gap > 100 || width < 1 || width > 100 || minGrain < 0) {
                throw Error(
                    "Параметры восстановления границ: sigma 0..100, depth 0..255, gap "
                    "0..100, width 1..100, min_grain >= 0.");
            }
            segmentation::GrainBoundaryOptions options;
            options.Sigma = sigma;
            options.Depth = depth;
            options.Gap = gap;
            options.Width = width;
            options.MinGrain = minGrain;
            options.DarkGrains = darkGrains;
            // The micrograph may be of any kind. Seeds, if given, must be a bool array; they go
            // straight to pictureOf because the argument is already typed as an array.
            const Picture micrograph = pictureOfObject(image);
            std::optional<Picture> seedPicture;
            if (seeds) {
                seedPicture = pictureOf(*seeds);
                requireBinary(*seedPicture, "затравки");
            }
            segmentation::GrainBoundaryResult result;
            {
                py::gil_scoped_release release;
                // A null seed pointer tells the engine no seeds were given; only the Grains
                // picture of the result is returned.
                result = segmentation::reconstructGrainBoundaries(
                    micrograph, options, seedPicture ? &*seedPicture : nullptr);
            }
            return arrayOf(result.Grains);
        },
        py::arg("image"), py::kw_only(), py::arg("sigma") = kGrainDefaults.Sigma,
        py::arg("depth") = kGrainDefaults.Depth, py::arg("gap") = kGrainDefaults.Gap,
        py::arg("width") = kGrainDefaults.Width, py::arg("min_grain") = kGrainDefaults.MinGrain,
        py::arg("dark_grains") = kGrainDefaults.DarkGrains, py::arg("seeds") = py::none(),
        R"(Closed grain boundaries reconstructed from an etched micrograph (as velmora-cli grains):
a bool array, True in grains, False on the boundaries.)");

    m.def(
        "split_particles",
        [](const py::object& image, double depth) {
            // Written as a negated range so NaN is refused too.
            if (!(depth >= 0 && depth <= 4000)) {
                throw Error("depth должен быть от 0 до 4000.");
            }
            const Picture p = pictureOfObject(image);
            requireBinary(p, "разделение частиц");
            segmentation::SplitResult result;
            {
                py::gil_scoped_release release;
                result = segmentation::splitTouchingParticles(p, depth);
            }
            return arrayOf(result.Particles);
        },
        py::arg("image"), py::arg("depth") = segmentation::kDefaultSplitDepth,
        R"(Touching particles of a bool array cut apart at their necks (as velmora-cli split).)");

    // --- labelling and parameters ------------------------------------------------------------
    m.def(
        "label",
        [](const py::object& image, bool returnNum) -> py::object {
            // The picture is converted and checked while the lock is held; only the labelling runs
            // without it.
            Picture p = pictureOfObject(image);
            requireBinary(p, "разметка частиц");
            ParticleLabels labels;
            {
                py::gil_scoped_release release;
                LabelParticles(p, labels);
            }
            const int h = p.height();
            const int w = p.width();
            py::array_t<std::int32_t> out(
                {static_cast<py::ssize_t>(h), static_cast<py::ssize_t>(w)});
            std::int32_t* dst = out.mutable_data();
            {
                py::gil_scoped_release release;
                for (int y = 0; y < h; ++y) {
                    // The label map is larger than the picture: pixel (x, y) sits at map row y +
                    // 2, column x + 2. Each row is therefore copied from offset 2, and the border
                    // never reaches the array.
                    std::memcpy(dst + static_cast<std::size_t>(y) * w,
                                labels.LabelMap.row(y + 2) + 2, sizeof(std::int32_t) * w);
                }
            }
            // The count is also the largest label, since labels run from 1 to ParticleCount.
            if (returnNum) {
                return py::make_tuple(out, labels.ParticleCount);
            }
            return out;
        },
        py::arg("image"), py::arg("return_num") = false,
        R"(Particle labels of a bool array: 0 background, 1, 2, ... in raster order of each
particle's first pixel; particles are 4-connected (scikit-image's connectivity=1).)");

    m.def(
        "particle_properties",
        [](const py::object& image, const py::object& properties, const py::object& spacing,
           const std::optional<std::string>& unit, const std::optional<std::string>& calibration,
           const std::optional<std::filesystem::path>& calibrations,
           const std::optional<std::string>& separator) {
            // Here None means every particle column, unlike measure, where None keeps the table's
            // defaults. A list or "all" goes through choiceOf, whose table switches set flags that
            // produce no column here.
            Choice choice;
            if (properties.is_none()) {
                for (const ParameterColumn& p : kParameters) {
                    choice.flags.*p.flag = true;
                }
            } else {
                choice = choiceOf(properties);
            }
            const TTariration t =
                tarirationOf(spacing, unit, calibration, calibrations, separatorOf(separator));
            Picture p = pictureOfObject(image);
            requireBinary(p, "измерение частиц");
            ParticleLabels labels;
            std::vector<TFeret> feret;
            {
                py::gil_scoped_release release;
                MeasurementTable::MeasureParticles(p, labels, choice.flags);
                if (choice.anyCaliper()) {
                    // Feret values are computed only when a caliper name was chosen, and they use
                    // both pixel sizes, so calipers follow unequal row and column spacing.
                    feret = CalcFeret(labels, t.XValue, t.YValue);
                }
            }
            const py::ssize_t n = labels.ParticleCount;
            py::dict out;
            // Labels run from 1 to n, as in label(). The record and Feret vectors are read at i +
            // 1 because their entry 0 holds no particle.
            py::array_t<std::int32_t> label(n);
            for (py::ssize_t i = 0; i < n; ++i) {
                label.mutable_data()[i] = static_cast<std::int32_t>(i + 1);
            }
            out["label"] = label;
            // Only the column pixel size k scales the parameters: with k = 0.5, a perimeter of 40
            // px gives 20 and an area of 100 px gives 25.
            const float k = t.XValue;
            for (const ParameterColumn& column : kParameters) {
                if (!(choice.flags.*column.flag)) {
                    continue;
                }
                py::array_t<float> values(n);
                float* dst = values.mutable_data();
                // The table's own arithmetic: single precision, the length per pixel applied
                // once per dimension.
                for (py::ssize_t i = 0; i < n; ++i) {
                    float v = labels.Particles[i + 1].*column.field;
                    if (column.scale == 1) {
                        v = v * k;
                    } else if (column.scale == 2) {
                        v = v * k * k;
                    }
                    dst[i] = v;
                }
                out[column.key] = values;
            }
            // Caliper columns are doubles taken as CalcFeret computed them, with no further
            // scaling.
            for (std::size_t c = 0; c < std::size(kCalipers); ++c) {
                if (!choice.caliper[c]) {
                    continue;
                }
                py::array_t<double> values(n);
                for (py::ssize_t i = 0; i < n; ++i) {
                    values.mutable_data()[i] = feret[i + 1].*kCalipers[c].field;
                }
                out[kCalipers[c].key] = values;
            }
            return out;
        },
        py::arg("image"), py::arg("properties") = py::none(), py::kw_only(),
        py::arg("spacing") = py::none(), py::arg("unit") = py::none(),
        py::arg("calibration") = py::none(), py::arg("calibrations") = py::none(),
        py::arg("separator") = py::none(),
        R"(Every particle's parameters as a dict of numpy columns (the package's wrapper makes a
pandas DataFrame of it).)");

    // The engine's table as a Python class; measure returns a filled one, and an empty one built
    // here is filled through add_frame.
    py::class_<MeasurementTable>(m, "Table",
                                 "The measurement table: particle rows of one or more frames "
                                 "with sums, means, area fraction and grain number.")
        .def(py::init<std::string, int>(), py::arg("name") = tableNameFor(1),
             py::arg("decimals") = 2,
             "An empty table; velmora-cli names its tables TABLE2 (one picture open before it).")
        .def_property_readonly("name", &MeasurementTable::TableName)
        .def_property_readonly("caption", &MeasurementTable::caption)
        .def_property_readonly("frame_count", &MeasurementTable::FrameCount)
        .def_property_readonly("particle_count", &MeasurementTable::RowTotal)
        .def_property_readonly("field_area", &MeasurementTable::FieldArea,
                               "Area of the measured fields in the calibration's unit squared.")
        .def_property_readonly("area_sum", &MeasurementTable::AreaSum)
        .def_property_readonly(
            "area_fraction",
            [](const MeasurementTable& t) {
                // None rather than a number when the table has no area column.
                const auto v = t.AreaFraction();
                return v ? py::object(py::float_(*v)) : py::object(py::none());
            },
            "The particles' area in per cent of the fields' area; None without the area column.")
        .def_property_readonly(
            "grain_number",
            [](const MeasurementTable& t) {
                return t.HasGrainNumber() ? py::object(py::float_(t.GrainNumber()))
                                          : py::object(py::none());
            },
            "The grain number by GOST 5639-82 (21 when not determinable); None when not asked "
            "for.")
        .def_property_readonly(
            "shape",
            [](const MeasurementTable& t) { return py::make_tuple(t.rowCount(), t.colCount()); })
        .def("cell", &MeasurementTable::cell, py::arg("row"), py::arg("col"),
             "The text of a cell (rows 0-2: means, sums, headers; particle rows after).")
        .def(
            "value",
            [](const MeasurementTable& t, int row, int col) {
                return optionalNumber(t.cellValue(row, col));
            },
            py::arg("row"), py::arg("col"), "The number a cell was written from, or None.")
        .def(
            "cells",
            [](const MeasurementTable& t) {
                // The cells are gathered into C++ strings with the lock released; they become
                // Python lists only on return.
                std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(t.rowCount()));
                {
                    py::gil_scoped_release release;
                    for (int r = 0; r < t.rowCount(); ++r) {
                        for (int c = 0; c < t.colCount(); ++c) {
                            rows[r].push_back(t.cell(r, c));
                        }
                    }
                }
                return rows;
            },
            "Every cell's text, row by row.")
        .def(
            "to_text",
            [](const MeasurementTable& t) {
                // tableText builds the whole string without the lock.
                std::string text;
                {
                    py::gil_scoped_release release;
                    text = tableText(t);
                }
                return text;
            },
            "The caption and rows with cells separated by ';', as velmora-cli measure prints.")
        .def_property_readonly(
            "sums",
            [](const MeasurementTable& t) { return fixedRowOf(t, MeasurementTable::kSumsRow); })
        .def_property_readonly(
            "means",
            [](const MeasurementTable& t) { return fixedRowOf(t, MeasurementTable::kMeansRow); })
        .def("columns", &tableColumns,
             "The particle rows as a dict of numpy columns (frame, particle, each parameter).")
        .def(
            "write",
            [](const MeasurementTable& t, const std::filesystem::path& path,
               const std::optional<std::string>& separator) {
                writeTable(t, path, separatorOf(separator));
            },
            py::arg("path"), py::arg("separator") = py::none(),
            R"(Write the table as velmora-cli does: a workbook when the name ends in .xlsx, else
the window's CSV (UTF-8 with a byte order mark, ';' between cells). `separator` tells the
workbook which texts are numbers.)")
        .def(
            "add_frame",
            [](MeasurementTable& t, const MeasuredFrame& f,
               const std::optional<std::string>& separator) -> py::object {
                // The separator is resolved before the lock is released, so a bad separator throws
                // before the table changes.
                std::optional<std::string> message;
                const char sep = separatorOf(separator);
                {
                    py::gil_scoped_release release;
                    message = t.AddMeasuredFrame(f.width, f.height, f.particles, f.flags,
                                                 f.tariration, sep);
                }
                // A table warning comes back as a string, not an exception; the result is None
                // when the frame went in without one.
                return message ? py::object(py::str(*message)) : py::object(py::none());
            },
            py::arg("frame"), py::arg("separator") = py::none(),
            "Add a frame a scheme's measurement step measured; returns the table's warning, if "
            "any.");

    m.def(
        "measure",
        [](const py::object& image, const py::object& params, const py::object& spacing,
           const std::optional<std::string>& unit, const std::optional<std::string>& calibration,
           const std::optional<std::filesystem::path>& calibrations, int decimals,
           const std::optional<std::string>& separator) {
            // decimals must be 0 to 15; anything else is refused before any work starts.
            if (decimals < 0 || decimals > 15) {
                throw Error("decimals должен быть от 0 до 15.");
            }
            // Arguments are checked in the order params, separator, calibration, so params errors
            // show first and the calibration store is read with the chosen separator.
            const Choice choice = choiceOf(params);
            const char sep = separatorOf(separator);
            const TTariration t = tarirationOf(spacing, unit, calibration, calibrations, sep);
            Picture p = pictureOfObject(image);
            requireBinary(p, "измерение");
            // The table is created on the heap and returned as a unique_ptr, so Python takes
            // ownership of it.
            auto table = std::make_unique<MeasurementTable>(tableNameFor(1), decimals);
            std::optional<std::string> message;
            {
                py::gil_scoped_release release;
                ParticleLabels labels;
                // Particles are labelled and measured with the chosen flags; the caliper columns
                // below are computed from these same labels.
                MeasurementTable::MeasureParticles(p, labels, choice.flags);
                std::vector<ExtraColumn> extra;
                if (choice.anyCaliper()) {
                    const std::vector<TFeret> feret = CalcFeret(labels, t.XValue, t.YValue);
                    // Only the two diameters are lengths. Their headers are left open and closed
                    // below with the unit's name, while the angle and convexity headers are
                    // complete.
                    static constexpr const char* kHeaders[] = {
                        "Наибольший диаметр Ферета (", "Наименьший диаметр Ферета (",
                        "Угол диаметра Ферета (град)", "Выпуклость"};
                    const std::string unitName = UnitNameOfRate(t.XRate);
                    for (std::size_t c = 0; c < 4; ++c) {
                        if (!choice.caliper[c]) {
                            continue;
                        }
                        ExtraColumn& column = extra.emplace_back();
                        column.header = kHeaders[c];
                        if (c < 2) {
                            column.header += unitName + ")";
                        }
                        // One value per particle, labels 1 to ParticleCount, narrowed to float to
                        // match the table's single-precision columns.
                        for (int k = 1; k <= labels.ParticleCount; ++k) {
                            column.values.push_back(
                                static_cast<float>(feret[k].*kCalipers[c].field));
                        }
                    }
                }
                // The empty braces leave that argument at its default; the caliper columns are
                // added after the table's own.
                message = table->AddMeasuredFrame(p.width(), p.height(), labels, choice.flags, t,
                                                  sep, {}, extra);
            }
            if (message) {
                // The warning is raised as a UserWarning once the lock is back, and the table is
                // still returned.
                PyErr_WarnEx(PyExc_UserWarning, message->c_str(), 1);
            }
            return table;
        },
        py::arg("image"), py::arg("params") = "all", py::kw_only(), py::arg("spacing") = py::none(),
        py::arg("unit") = py::none(), py::arg("calibration") = py::none(),
        py::arg("calibrations") = py::none(), py::arg("decimals") = 2,
        py::arg("separator") = py::none(),
        R"(The automatic measurement of a bool array as velmora-cli measure makes it: a Table.

params: "all" (every column with sums, means and grain number, as --all), None (the table's
defaults: area and perimeter) or a list of names (Square, Perimeter, Smoothness, Length,
Thickness, FormFactor, Diameter, DiameterGOST, EllipseAng, CalcSums, CalcMiddles, CalcNumber,
FeretMax, FeretMin, FeretAngle, Convexity). spacing (pixel size, or (row, column)) with unit
(км м см мм мкм нм), or calibration= a name in the calibrations= store; else the default
calibration.)");

    // --- grain size --------------------------------------------------------------------------
    m.def(
        "grain_size",
        [](const std::vector<py::object>& images,
           const std::optional<std::vector<std::string>>& names, const std::string& method,
           const py::object& spacing, const std::optional<std::string>& unit,
           const std::optional<std::string>& calibration,
           const std::optional<std::filesystem::path>& calibrations,
           const std::optional<std::string>& separator) {
            // All checks run before any picture is copied: the method name, at least one image,
            // and names= of matching length.
            const auto chosen = grainSizeMethodNamed(method);
            if (!chosen) {
                throw Error("method= принимает planimetric, intercept или both, получено \"" +
                            method + "\".");
            }
            if (images.empty()) {
                throw Error("Нужен хотя бы один рисунок.");
            }
            if (names && names->size() != images.size()) {
                throw Error("names= должен называть каждый рисунок.");
            }
            const char sep = separatorOf(separator);
            const TTariration t = tarirationOf(spacing, unit, calibration, calibrations, sep);
            std::vector<Picture> pictures;
            // Each field is converted and checked while the lock is held, so a non-binary image is
            // reported before any measuring starts.
            for (const py::object& image : images) {
                pictures.push_back(pictureOfObject(image));
                requireBinary(pictures.back(), "размер зерна");
            }
            std::vector<GrainSizeField> fields;
            TextRows rows;
            std::vector<std::string> advice;
            GrainSizeSummary summary;
            {
                py::gil_scoped_release release;
                for (std::size_t i = 0; i < pictures.size(); ++i) {
                    // Fields are named from names= or numbered from 1 ("field1", "field2", ...).
                    // Rows, advice and summary are built from all fields together with the same
                    // calibration.
                    fields.push_back(measureGrainSizeField(
                        names ? (*names)[i] : "field" + std::to_string(i + 1), pictures[i], t));
                }
                rows = grainSizeRows(fields, t, *chosen, sep);
                advice = grainSizeAdvice(fields, t, *chosen, sep);
                summary = summarizeGrainSize(fields, t);
            }
            py::list fieldList;
            for (const GrainSizeField& f : fields) {
                py::dict d;
                d["name"] = f.Name;
                d["planimetric"] = planimetricDict(f.Planimetric);
                d["intercept"] = interceptDict(f.Intercept);
                fieldList.append(d);
            }
            py::dict s;
            s["grains_per_mm2"] = statisticsDict(summary.GrainsPerMm2);
            s["planimetric_g_astm"] = summary.PlanimetricGAstm;
            s["planimetric_g_iso"] = summary.PlanimetricGIso;
            s["mean_intercept_mm"] = statisticsDict(summary.MeanInterceptMm);
            s["intercept_g_astm"] = summary.InterceptGAstm;
            s["intercept_g_iso"] = summary.InterceptGIso;
            // None when the summary has no GOST number.
            s["gost_number"] = summary.GostNumber ? py::object(py::float_(*summary.GostNumber))
                                                  : py::object(py::none());
            s["mean_grain_area_mm2"] = summary.MeanGrainAreaMm2;
            py::dict out;
            out["fields"] = fieldList;
            out["summary"] = s;
            out["rows"] = rows;
            out["advice"] = advice;
            return out;
        },
        py::arg("images"), py::kw_only(), py::arg("names") = py::none(), py::arg("method") = "both",
        py::arg("spacing") = py::none(), py::arg("unit") = py::none(),
        py::arg("calibration") = py::none(), py::arg("calibrations") = py::none(),
        py::arg("separator") = py::none(),
        R"(Grain size of one or more fields (bool arrays, grains True) by the planimetric and the
intercept counts, as velmora-cli grain: a dict with per-field numbers ("fields"), the
statistics over the fields ("summary"), the rows velmora-cli grain prints ("rows") and the
advice to measure more fields ("advice").)");

    // --- schemes -------------------------------------------------------------------------------
    py::class_<MeasuredFrame>(
        m, "Frame",
        "One automatic measurement of a scheme's replay: the particle records, "
        "flags and calibration a table needs. Picklable, so it can cross "
        "processes.")
        .def_readonly("width", &MeasuredFrame::width)
        .def_readonly("height", &MeasuredFrame::height)
        .def_property_readonly("particle_count",
                               [](const MeasuredFrame& f) { return f.particles.ParticleCount; })
        .def(py::pickle([](const MeasuredFrame& f) { return frameState(f); },
                        [](const py::tuple& s) { return frameFromState(s); }));

    py::class_<Scheme>(m, "Scheme", "An action scheme read and checked once, to replay many times.")
        .def_readonly("source", &Scheme::source)
        .def(py::pickle(
            [](const Scheme& s) {
                // The pickled state is the source name plus the serialized document. Unpickling
                // parses that text again without touching the file, so a Scheme can cross to a
                // process where the file is absent.
                return py::make_tuple(s.source, py::bytes(s.document.serialize()));
            },
            [](const py::tuple& t) {
                Scheme s;
                s.source = t[0].cast<std::string>();
                s.document = IniDocument::parse(t[1].cast<std::string>());
                return s;
            }));

    // py::cast wraps the path as a Python object so that schemeOf's path branch handles it.
    m.def(
        "load_scheme", [](const std::filesystem::path& path) { return schemeOf(py::cast(path)); },
        py::arg("path"),
        R"(Read and check a scheme file (.sch); a file that is no scheme raises VelmoraError naming
the file and the step.)");

    py::class_<SchemeResult>(m, "SchemeResult", "What replaying a scheme on one picture left.")
        .def_readonly("image", &SchemeResult::image,
                      "The final picture (None when replayed with return_image=False).")
        .def_readonly("frames", &SchemeResult::frames,
                      "The automatic measurements, in the order they ran.")
        .def_readonly("ending", &SchemeResult::ending,
                      "\"completed\", \"check_failed\" (a step did not fit the picture) or "
                      "\"failed\".")
        .def_readonly("announced", &SchemeResult::announced)
        .def_readonly("step", &SchemeResult::step, "The step that ended the replay early, or 0.")
        .def_readonly("method", &SchemeResult::method)
        .def_readonly("message", &SchemeResult::message)
        .def_readonly("print_skipped", &SchemeResult::printSkipped);

    m.def(
        "run_scheme",
        [](const py::object& scheme, const py::object& image, const py::object& spacing,
           const std::optional<std::string>& unit, const std::optional<std::string>& calibration,
           const std::optional<std::filesystem::path>& calibrations,
           const std::optional<std::string>& separator, bool returnImage) {
            // Scheme, separator and calibration are resolved before the picture is read, so an
            // argument error costs no image decode.
            const Scheme s = schemeOf(scheme);
            const char sep = separatorOf(separator);
            const TTariration t = tarirationOf(spacing, unit, calibration, calibrations, sep);
            Picture picture;
            // An array is copied; anything else must cast to a path, and that file is decoded
            // without the lock.
            if (py::isinstance<py::array>(image)) {
                picture = pictureOf(image.cast<py::array>());
            } else {
                const auto path = image.cast<std::filesystem::path>();
                py::gil_scoped_release release;
                picture = readImageFile(path).picture;
            }
            SchemeResult result;
            ReplayOutcome outcome;
            // The host is kept in an optional so it can be built inside the released region and
            // still be read afterwards for the final picture and the print flag.
            std::optional<ArrayReplayHost> host;
            {
                py::gil_scoped_release release;
                // The host appends frames straight into result.frames, which outlives it.
                host.emplace(std::move(picture), t, result.frames);
                outcome = replayScheme(s.document, *host, sep);
            }
            // Converting the final picture needs the lock, which is held again by this point.
            result.image = returnImage ? py::object(arrayOf(host->picture())) : py::none();
            result.printSkipped = host->printSkipped;
            // Each engine ending maps to one of the three strings the class documentation lists.
            switch (outcome.Ending) {
                case ReplayOutcome::End::Completed:
                    result.ending = "completed";
                    break;
                case ReplayOutcome::End::CheckFailed:
                    result.ending = "check_failed";
                    break;
                case ReplayOutcome::End::Failed:
                    result.ending = "failed";
                    break;
            }
            result.announced = outcome.Announced;
            result.step = outcome.Step;
            result.method = outcome.Method;
            result.message = outcome.Message;
            return result;
        },
        py::arg("scheme"), py::arg("image"), py::kw_only(), py::arg("spacing") = py::none(),
        py::arg("unit") = py::none(), py::arg("calibration") = py::none(),
        py::arg("calibrations") = py::none(), py::arg("separator") = py::none(),
        py::arg("return_image") = true,
        R"(Replay a scheme (a path or a Scheme) on an array or a picture file, exactly as
velmora-cli run replays it on one picture: a SchemeResult with the final picture and the frames
each measurement step measured (add them to a Table in order to get velmora-cli run's table).
return_image=False leaves the result's image None, for a replay wanted for its table only.)");
}
