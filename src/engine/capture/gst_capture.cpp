// The GStreamer capture devices. Frames arrive on GStreamer's streaming thread, which only swaps
// the newest sample into a slot under a mutex; everything else (mapping the frame, controls,
// formats, reading the bus) happens on the caller's thread, so no callback of ours ever touches
// the windows.
#include "engine/capture/gst_capture.h"

#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/core/error.h"

namespace velmora {
namespace {

void startGStreamer() {
    static const std::string failure = [] {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error)) {
            return std::string();
        }
        std::string text = error ? error->message : "gst_init";
        if (error) {
            g_error_free(error);
        }
        return text;
    }();
    if (!failure.empty()) {
        throw Error("Не удалось запустить GStreamer: " + failure);
    }
}

// Owning references to GStreamer objects, released with the right function.
struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <typename T>
using GstRef = std::unique_ptr<T, ObjectUnref>;

struct CapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using CapsRef = std::unique_ptr<GstCaps, CapsUnref>;

std::string takeString(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// The integers a caps field allows: a value, the ends of a range, or the members of a list.
std::vector<int> intsOf(const GValue* value) {
    if (!value) {
        return {};
    }
    if (G_VALUE_HOLDS_INT(value)) {
        return {g_value_get_int(value)};
    }
    if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        // A continuous range (some drivers): offer its largest size.
        return {gst_value_get_int_range_max(value)};
    }
    if (GST_VALUE_HOLDS_LIST(value)) {
        std::vector<int> result;
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            for (int v : intsOf(gst_value_list_get_value(value, i))) {
                result.push_back(v);
            }
        }
        return result;
    }
    return {};
}

std::vector<std::pair<int, int>> ratesOf(const GValue* value) {
    if (!value) {
        return {{0, 1}};
    }
    if (GST_VALUE_HOLDS_FRACTION(value)) {
        return {
            {gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value)}};
    }
    if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        return ratesOf(gst_value_get_fraction_range_max(value));
    }
    if (GST_VALUE_HOLDS_LIST(value)) {
        std::vector<std::pair<int, int>> result;
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            for (auto rate : ratesOf(gst_value_list_get_value(value, i))) {
                result.push_back(rate);
            }
        }
        return result;
    }
    return {{0, 1}};
}

// Every size and rate of the raw and MJPEG structures of the caps, each once, largest first.
std::vector<CaptureFormat> formatsOfCaps(const GstCaps* caps) {
    std::vector<CaptureFormat> result;
    if (!caps || gst_caps_is_any(caps)) {
        return result;
    }
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        const std::string encoding = gst_structure_get_name(s);
        if (encoding != "video/x-raw" && encoding != "image/jpeg") {
            continue;
        }
        for (int width : intsOf(gst_structure_get_value(s, "width"))) {
            for (int height : intsOf(gst_structure_get_value(s, "height"))) {
                for (auto [num, den] : ratesOf(gst_structure_get_value(s, "framerate"))) {
                    if (width <= 0 || height <= 0 || den <= 0 || num < 0) {
                        continue;
                    }
                    CaptureFormat format{width, height, num, den, encoding};
                    if (std::find(result.begin(), result.end(), format) == result.end()) {
                        result.push_back(format);
                    }
                }
            }
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        if (a.Encoding != b.Encoding) {
            return a.Encoding == "video/x-raw";
        }
        if (a.Width * a.Height != b.Width * b.Height) {
            return a.Width * a.Height > b.Width * b.Height;
        }
        return static_cast<long long>(a.RateNumerator) * b.RateDenominator >
               static_cast<long long>(b.RateNumerator) * a.RateDenominator;
    });
    return result;
}

CapsRef capsOfFormat(const std::optional<CaptureFormat>& format, bool realDevice) {
    if (!format) {
        // Left to negotiation; a camera must then give raw frames, as no decoder is in place.
        return CapsRef(gst_caps_from_string(realDevice ? "video/x-raw" : "ANY"));
    }
    GstStructure* s =
        gst_structure_new(format->Encoding.c_str(), "width", G_TYPE_INT, format->Width, "height",
                          G_TYPE_INT, format->Height, nullptr);
    if (format->RateNumerator > 0) {
        gst_structure_set(s, "framerate", GST_TYPE_FRACTION, format->RateNumerator,
                          format->RateDenominator, nullptr);
    }
    GstCaps* caps = gst_caps_new_empty();
    gst_caps_append_structure(caps, s);
    return CapsRef(caps);
}

// The user's names for the controls cameras usually have.
std::string controlName(const std::string& label) {
    static const std::map<std::string, std::string> names = {
        {"brightness", "Яркость"},
        {"contrast", "Контрастность"},
        {"saturation", "Насыщенность"},
        {"hue", "Оттенок"},
        {"gamma", "Гамма"},
        {"gain", "Усиление"},
        {"sharpness", "Резкость"},
        {"exposure", "Экспозиция"},
        {"exposure time, absolute", "Экспозиция"},
        {"exposure (absolute)", "Экспозиция"},
        {"white balance temperature", "Баланс белого"},
        {"white balance temperature, auto", "Баланс белого, автоматически"},
        {"white balance, automatic", "Баланс белого, автоматически"},
        {"backlight compensation", "Компенсация засветки"},
        {"power line frequency", "Частота сети"},
        {"red balance", "Баланс красного"},
        {"blue balance", "Баланс синего"},
    };
    std::string key = label;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = names.find(key);
    return found == names.end() ? label : found->second;
}

// Where a device's pipeline comes from: a camera the monitor found, or the test pattern.
struct DeviceEntry {
    GstRef<GstDevice> Device;  // null for the test camera
    std::optional<TestCameraSpec> Test;
    std::string Name;
};

class GstFrame : public CaptureFrame {
public:
    ~GstFrame() override {
        if (Mapped) {
            gst_video_frame_unmap(&Frame);
        }
        if (Sample) {
            gst_sample_unref(Sample);
        }
    }
    GstSample* Sample = nullptr;
    GstVideoFrame Frame{};
    bool Mapped = false;
};

class GstCamera : public CaptureDevice {
public:
    GstCamera(const DeviceEntry& entry, std::chrono::milliseconds timeout)
        : Name(entry.Name), Timeout(timeout), Real(entry.Device != nullptr) {
        if (Real) {
            Device.reset(GST_DEVICE(gst_object_ref(entry.Device.get())));
            if (GstCaps* caps = gst_device_get_caps(Device.get())) {
                Formats = formatsOfCaps(caps);
                gst_caps_unref(caps);
            }
        } else {
            Test = *entry.Test;
            Formats = testCameraFormats();
            Wanted = Formats.at(3);  // 640 × 480 at 25 frames a second
        }
    }

    ~GstCamera() override { Stop(); }

    GstCamera(const GstCamera&) = delete;
    GstCamera& operator=(const GstCamera&) = delete;

    // Builds the pipeline and plays it; false when no frame comes in time or the source is
    // unusable.
    bool Open() {
        Build();
        return Start();
    }

    std::string description() const override { return Name; }

    std::uint64_t frameCount() const override {
        std::lock_guard lock(Mutex);
        return Count;
    }

    void setFrameListener(std::function<void()> listener) override {
        std::lock_guard lock(ListenerMutex);
        Listener = std::move(listener);
    }

    std::shared_ptr<const CaptureFrame> newestFrame() const override {
        auto frame = std::make_shared<GstFrame>();
        {
            std::lock_guard lock(Mutex);
            if (!Newest) {
                return nullptr;
            }
            frame->Sample = gst_sample_ref(Newest);
            frame->Sequence = Count;
            frame->Arrival = Arrival;
        }
        GstVideoInfo info;
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(frame->Sample)) ||
            GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx ||
            !gst_video_frame_map(&frame->Frame, &info, gst_sample_get_buffer(frame->Sample),
                                 GST_MAP_READ)) {
            return nullptr;
        }
        frame->Mapped = true;
        frame->Width = GST_VIDEO_FRAME_WIDTH(&frame->Frame);
        frame->Height = GST_VIDEO_FRAME_HEIGHT(&frame->Frame);
        frame->Stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame->Frame, 0));
        frame->Bits =
            static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame->Frame, 0));
        return frame;
    }

    std::optional<std::string> failure() override {
        if (!Failure && Pipeline) {
            ReadBus(0);
        }
        return Failure;
    }

    std::vector<CaptureControl> controls() const override {
        std::vector<CaptureControl> result = V4l2Controls();
        if (!result.empty() || !Balance) {
            return result;
        }
        GstColorBalance* balance = GST_COLOR_BALANCE(Balance);
        for (const GList* item = gst_color_balance_list_channels(balance); item;
             item = item->next) {
            auto* channel = static_cast<GstColorBalanceChannel*>(item->data);
            const std::string label = channel->label;
            CaptureControl control;
            control.Id = label;
            control.Name = controlName(label);
            control.Minimum = channel->min_value;
            control.Maximum = channel->max_value;
            control.Value = gst_color_balance_get_value(balance, channel);
            const auto known = BalanceDefaults.find(label);
            control.Default = known == BalanceDefaults.end() ? control.Value : known->second;
            result.push_back(control);
        }
        return result;
    }

    void setControl(const std::string& id, int value) override {
        if (id.starts_with("v4l2:")) {
            SetV4l2Control(static_cast<std::uint32_t>(std::stoul(id.substr(5))), value);
            return;
        }
        if (!Balance) {
            throw Error(Name + ": нет настройки " + id);
        }
        GstColorBalance* balance = GST_COLOR_BALANCE(Balance);
        for (const GList* item = gst_color_balance_list_channels(balance); item;
             item = item->next) {
            auto* channel = static_cast<GstColorBalanceChannel*>(item->data);
            if (id == channel->label) {
                gst_color_balance_set_value(
                    balance, channel, std::clamp(value, channel->min_value, channel->max_value));
                return;
            }
        }
        throw Error(Name + ": нет настройки " + id);
    }

    std::vector<CaptureFormat> formats() const override { return Formats; }

    std::optional<CaptureFormat> currentFormat() const override {
        std::lock_guard lock(Mutex);
        if (!Newest) {
            return std::nullopt;
        }
        // What the source delivers, not the BGRx the sink sees: the rate and encoding are the
        // camera's.
        CaptureFormat format = Wanted.value_or(CaptureFormat{});
        GstVideoInfo info;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(Newest))) {
            format.Width = GST_VIDEO_INFO_WIDTH(&info);
            format.Height = GST_VIDEO_INFO_HEIGHT(&info);
            if (!Wanted) {
                format.RateNumerator = GST_VIDEO_INFO_FPS_N(&info);
                format.RateDenominator = std::max(1, GST_VIDEO_INFO_FPS_D(&info));
            }
        }
        return format;
    }

    void setFormat(const CaptureFormat& format) override {
        const std::optional<CaptureFormat> previous = Wanted;
        std::string reason;
        try {
            Stop();
            Wanted = format;
            Build();
            if (Start()) {
                return;
            }
            reason = Failure.value_or("нет кадров");
        } catch (const Error& e) {
            reason = e.what();
        }
        Stop();
        Wanted = previous;
        Build();
        Start();
        throw Error(Name + ": формат " + format.text() + " не работает (" + reason + ")");
    }

    // Plays the pipeline and waits for the first frame; false when it does not come in time.
    bool Start() {
        if (gst_element_set_state(Pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            ReadBus(0);
            if (!Failure) {
                Failure = "устройство не запускается";
            }
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + Timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            bool arrived = false;
            {
                std::unique_lock lock(Mutex);
                arrived = Arrived.wait_for(lock, std::chrono::milliseconds(20),
                                           [this] { return Newest != nullptr; });
            }
            if (arrived) {
                TakeV4l2Device();
                return true;
            }
            if (ReadBus(0)) {
                return false;
            }
        }
        Failure = "нет кадров";
        return false;
    }

private:
    // A property of the test camera's videotestsrc from its text; unknown properties and
    // values that do not parse are refused rather than ignored with a warning.
    void setProperty(const std::string& key, const std::string& value) {
        GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(Source), key.c_str());
        if (!spec || !(spec->flags & G_PARAM_WRITABLE)) {
            throw Error("У тестовой камеры нет свойства " + key);
        }
        GValue parsed = G_VALUE_INIT;
        g_value_init(&parsed, spec->value_type);
        const bool ok = gst_value_deserialize(&parsed, value.c_str());
        if (ok) {
            g_object_set_property(G_OBJECT(Source), key.c_str(), &parsed);
        }
        g_value_unset(&parsed);
        if (!ok) {
            throw Error("Тестовая камера: " + key + "=" + value + " — недопустимое значение");
        }
    }

    // An element of the pipeline, owned by it from the start.
    GstElement* Add(const char* factory) {
        GstElement* element = gst_element_factory_make(factory, nullptr);
        if (!element) {
            throw Error(std::string("Нет элемента GStreamer ") + factory +
                        " (пакеты gstreamer1.0-plugins-base и -good)");
        }
        gst_bin_add(GST_BIN(Pipeline), element);
        return element;
    }

    // A fresh pipeline around the source for the wanted format.
    void Build() {
        Pipeline = gst_pipeline_new(nullptr);
        gst_object_ref_sink(Pipeline);
        // A fresh source every time: one that has failed to negotiate a format does not start
        // again cleanly.
        if (Real) {
            Source = gst_device_create_element(Device.get(), nullptr);
            if (!Source) {
                throw Error("Не удалось открыть " + Name);
            }
            gst_bin_add(GST_BIN(Pipeline), Source);
        } else {
            Source = Add("videotestsrc");
            g_object_set(Source, "is-live", TRUE, nullptr);
            setProperty("pattern", Test.Pattern);
            for (const auto& [key, value] : Test.Properties) {
                setProperty(key, value);
            }
        }
        std::vector<GstElement*> chain = {Source};
        chain.push_back(Add("capsfilter"));
        g_object_set(chain.back(), "caps", capsOfFormat(Wanted, Real).get(), nullptr);
        if (Wanted && Wanted->Encoding == "image/jpeg") {
            chain.push_back(Add("jpegdec"));
        }
        if (!Real) {
            // The test camera's controls, as a camera's own colour balance would give them.
            chain.push_back(Add("videobalance"));
        }
        chain.push_back(Add("videoconvert"));
        chain.push_back(Add("capsfilter"));
        CapsRef bgrx(gst_caps_from_string("video/x-raw,format=BGRx"));
        g_object_set(chain.back(), "caps", bgrx.get(), nullptr);
        Sink = Add("appsink");
        g_object_set(Sink, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE,
                     nullptr);
        chain.push_back(Sink);
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            if (!gst_element_link(chain[i], chain[i + 1])) {
                throw Error(Name + ": не удалось собрать конвейер GStreamer");
            }
        }
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &GstCamera::NewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(Sink), &callbacks, this, nullptr);

        Balance = gst_bin_get_by_interface(GST_BIN(Pipeline), GST_TYPE_COLOR_BALANCE);
        if (Balance && BalanceDefaults.empty()) {
            GstColorBalance* balance = GST_COLOR_BALANCE(Balance);
            for (const GList* item = gst_color_balance_list_channels(balance); item;
                 item = item->next) {
                auto* channel = static_cast<GstColorBalanceChannel*>(item->data);
                BalanceDefaults[channel->label] = gst_color_balance_get_value(balance, channel);
            }
        }
        for (const auto& [label, value] : BalanceValues) {
            try {
                setControl(label, value);
            } catch (const Error&) {
            }
        }
    }

    // Releases the pipeline; the source stays for the next Build. Setting the state to NULL
    // joins the streaming threads, so no callback runs after it.
    void Stop() {
        if (!Pipeline) {
            return;
        }
        RememberBalance();
        gst_element_set_state(Pipeline, GST_STATE_NULL);
        if (Balance) {
            gst_object_unref(Balance);
            Balance = nullptr;
        }
        gst_object_unref(Pipeline);
        Pipeline = nullptr;
        Source = nullptr;
        Sink = nullptr;
        V4l2Fd = -1;
        GstSample* newest = nullptr;
        {
            std::lock_guard lock(Mutex);
            // Count goes on across a restart, so that a frame's number never repeats.
            std::swap(newest, Newest);
        }
        if (newest) {
            gst_sample_unref(newest);
        }
        Failure.reset();
    }

    // A restarted pipeline gets a new colour balance element; the user's values carry over.
    void RememberBalance() {
        if (!Balance) {
            return;
        }
        GstColorBalance* balance = GST_COLOR_BALANCE(Balance);
        for (const GList* item = gst_color_balance_list_channels(balance); item;
             item = item->next) {
            auto* channel = static_cast<GstColorBalanceChannel*>(item->data);
            BalanceValues[channel->label] = gst_color_balance_get_value(balance, channel);
        }
    }

    static GstFlowReturn NewSample(GstAppSink* sink, gpointer data) {
        auto* self = static_cast<GstCamera*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) {
            return GST_FLOW_OK;
        }
        {
            std::lock_guard lock(self->Mutex);
            std::swap(sample, self->Newest);
            ++self->Count;
            self->Arrival = std::chrono::steady_clock::now();
        }
        self->Arrived.notify_all();
        if (sample) {
            gst_sample_unref(sample);
        }
        std::lock_guard lock(self->ListenerMutex);
        if (self->Listener) {
            self->Listener();
        }
        return GST_FLOW_OK;
    }

    // Reads the bus messages that end a stream; true when one did.
    bool ReadBus(GstClockTime wait) {
        GstRef<GstBus> bus(gst_element_get_bus(Pipeline));
        while (GstMessage* message = gst_bus_timed_pop_filtered(
                   bus.get(), wait,
                   static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                Failure = error ? error->message : "ошибка";
                if (error) {
                    g_error_free(error);
                }
            } else if (!Failure) {
                Failure = "поток кадров закончился";
            }
            gst_message_unref(message);
        }
        return Failure.has_value();
    }

    // A V4L2 camera's own controls (exposure, gain, white balance ... beyond the colour
    // balance GStreamer offers), read and set on the device v4l2src has open.
    void TakeV4l2Device() {
        V4l2Fd = -1;
        if (Real && g_object_class_find_property(G_OBJECT_GET_CLASS(Source), "device-fd")) {
            int fd = -1;
            g_object_get(Source, "device-fd", &fd, nullptr);
            V4l2Fd = fd;
        }
    }

    std::vector<CaptureControl> V4l2Controls() const {
        std::vector<CaptureControl> result;
        if (V4l2Fd < 0) {
            return result;
        }
        v4l2_queryctrl query{};
        query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
        while (ioctl(V4l2Fd, VIDIOC_QUERYCTRL, &query) == 0) {
            const bool usable =
                (query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN) &&
                !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY));
            if (usable) {
                v4l2_control current{};
                current.id = query.id;
                if (ioctl(V4l2Fd, VIDIOC_G_CTRL, &current) == 0) {
                    CaptureControl control;
                    control.Id = "v4l2:" + std::to_string(query.id);
                    control.Name = controlName(reinterpret_cast<const char*>(query.name));
                    control.Minimum = query.minimum;
                    control.Maximum = query.maximum;
                    control.Step = std::max(1, query.step);
                    control.Default = query.default_value;
                    control.Value = current.value;
                    result.push_back(control);
                }
            }
            query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        }
        return result;
    }

    void SetV4l2Control(std::uint32_t id, int value) {
        v4l2_control control{};
        control.id = id;
        control.value = value;
        if (V4l2Fd < 0 || ioctl(V4l2Fd, VIDIOC_S_CTRL, &control) != 0) {
            throw Error(Name + ": камера не принимает значение " + std::to_string(value) + " (" +
                        std::strerror(errno) + ")");
        }
    }

    std::string Name;
    std::chrono::milliseconds Timeout;
    bool Real;
    TestCameraSpec Test;
    GstRef<GstDevice> Device;      // null for the test camera
    GstElement* Source = nullptr;  // owned by the pipeline
    GstElement* Pipeline = nullptr;
    GstElement* Sink = nullptr;
    GstElement* Balance = nullptr;
    std::map<std::string, int> BalanceDefaults;
    std::map<std::string, int> BalanceValues;
    int V4l2Fd = -1;
    std::vector<CaptureFormat> Formats;
    std::optional<CaptureFormat> Wanted;
    std::optional<std::string> Failure;

    std::mutex ListenerMutex;
    std::function<void()> Listener;
    mutable std::mutex Mutex;
    std::condition_variable Arrived;
    GstSample* Newest = nullptr;
    std::uint64_t Count = 0;
    std::chrono::steady_clock::time_point Arrival;
};

std::string deviceProperty(GstDevice* device, const char* key) {
    GstStructure* properties = gst_device_get_properties(device);
    if (!properties) {
        return {};
    }
    std::string result;
    if (const gchar* value = gst_structure_get_string(properties, key)) {
        result = value;
    }
    gst_structure_free(properties);
    return result;
}

// /dev/video2 before /dev/video10: the number decides, then the text.
bool pathBefore(const std::string& a, const std::string& b) {
    auto number = [](const std::string& path) {
        std::size_t digits = path.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(path[digits - 1]))) {
            --digits;
        }
        return std::pair{path.substr(0, digits),
                         digits < path.size() ? std::stol(path.substr(digits)) : -1L};
    };
    return number(a) < number(b);
}

class GstDrivers : public CaptureDrivers {
public:
    explicit GstDrivers(const GstCaptureOptions& options) : Timeout(options.FirstFrameTimeout) {
        startGStreamer();
        std::vector<DeviceEntry> cameras;
        if (options.RealDevices) {
            cameras = V4l2Cameras();
        }
        Slots.resize(kMaxDevices);
        std::size_t next = 0;
        const int testIndex = options.TestCamera ? options.TestCamera->Index : -1;
        for (int index = 0; index < kMaxDevices; ++index) {
            if (index == testIndex) {
                Slots[index].Test = options.TestCamera;
                Slots[index].Name = "Тестовая камера: " + options.TestCamera->Pattern;
            } else if (next < cameras.size()) {
                Slots[index] = std::move(cameras[next++]);
            }
        }
    }

    std::unique_ptr<CaptureDevice> connect(int index) override {
        if (!occupied(index)) {
            return nullptr;
        }
        auto camera = std::make_unique<GstCamera>(Slots[index], Timeout);
        try {
            if (!camera->Open()) {
                return nullptr;
            }
        } catch (const Error&) {
            return nullptr;  // a test camera with a property videotestsrc does not have
        }
        return camera;
    }

    std::optional<std::string> description(int index) const override {
        if (!occupied(index)) {
            return std::nullopt;
        }
        return Slots[index].Name;
    }

private:
    bool occupied(int index) const {
        return index >= 0 && index < kMaxDevices && (Slots[index].Device || Slots[index].Test);
    }

    static std::vector<DeviceEntry> V4l2Cameras() {
        GstRef<GstDeviceMonitor> monitor(gst_device_monitor_new());
        gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
        // Probing without starting the monitor: no thread watches for hot-plugging.
        GList* devices = gst_device_monitor_get_devices(monitor.get());
        std::vector<std::pair<std::string, DeviceEntry>> found;
        for (GList* item = devices; item; item = item->next) {
            auto* device = static_cast<GstDevice*>(item->data);
            if (deviceProperty(device, "device.api") != "v4l2") {
                continue;
            }
            DeviceEntry entry;
            entry.Device.reset(GST_DEVICE(gst_object_ref(device)));
            entry.Name = takeString(gst_device_get_display_name(device));
            found.emplace_back(deviceProperty(device, "device.path"), std::move(entry));
        }
        g_list_free_full(devices, gst_object_unref);
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return pathBefore(a.first, b.first); });
        std::vector<DeviceEntry> result;
        for (auto& [path, entry] : found) {
            result.push_back(std::move(entry));
        }
        return result;
    }

    std::chrono::milliseconds Timeout;
    std::vector<DeviceEntry> Slots;
};

}  // namespace

std::vector<CaptureFormat> testCameraFormats() {
    std::vector<CaptureFormat> formats;
    for (auto [width, height] : {std::pair{1280, 720}, std::pair{640, 480}, std::pair{320, 240}}) {
        for (int rate : {30, 25}) {
            formats.push_back({width, height, rate, 1, "video/x-raw"});
        }
    }
    return formats;
}

std::optional<TestCameraSpec> parseTestCamera(const char* camera, const char* index) {
    if (!camera) {
        return std::nullopt;
    }
    std::istringstream words(camera);
    TestCameraSpec spec;
    if (!(words >> spec.Pattern)) {
        return std::nullopt;
    }
    for (std::string word; words >> word;) {
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw Error("VELMORA_TEST_CAMERA: \"" + word + "\" — нужно свойство=значение");
        }
        spec.Properties.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }
    if (index && *index) {
        const std::string text = index;
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), spec.Index);
        if (error != std::errc() || end != text.data() + text.size() || spec.Index < 0 ||
            spec.Index >= CaptureDrivers::kMaxDevices) {
            throw Error("VELMORA_TEST_CAMERA_INDEX: \"" + text + "\" — нужно число от 0 до 9");
        }
    }
    return spec;
}

GstCaptureOptions captureOptionsFromEnvironment() {
    GstCaptureOptions options;
    options.TestCamera = parseTestCamera(std::getenv("VELMORA_TEST_CAMERA"),
                                         std::getenv("VELMORA_TEST_CAMERA_INDEX"));
    return options;
}

std::unique_ptr<CaptureDrivers> makeGstCaptureDrivers(const GstCaptureOptions& options) {
    return std::make_unique<GstDrivers>(options);
}

}  // namespace velmora
