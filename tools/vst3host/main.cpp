// vst3host: lists a bundle's class and parameters, or renders a WAV file through it.
#include "Vst3Host.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace Steinberg;

// Writes the 16 ID bytes in array order as two uppercase hex digits each, 32 in all; a byte 0x0A
// gives "0A", and byte[3] holds the two digits plus the terminator.
std::string hex(const TUID id)
{
    std::string out;
    char byte[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(byte, sizeof(byte), "%02X", static_cast<unsigned char>(id[i]));
        out += byte;
    }
    return out;
}

// Loads the bundle, prints the factory and every class, then creates one instance to report
// latency, tail and each parameter with the display text of its default; returns 1 if loading or
// creation fails.
int info(const char* bundle)
{
    std::string error;
    auto module = vst3host::Module::Load(bundle, error);
    if (!module) {
        std::fprintf(stderr, "vst3host: %s\n", error.c_str());
        return 1;
    }
    PFactoryInfo factory;
    module->Factory()->getFactoryInfo(&factory);
    std::printf("factory: vendor \"%s\", url \"%s\", flags %d\n", factory.vendor, factory.url, factory.flags);
    for (const auto& c : module->Classes()) {
        std::printf("class %s: \"%s\" category \"%s\" sub-categories \"%s\" flags %u version \"%s\" sdk \"%s\"\n",
            hex(c.cid).c_str(), c.name, c.category, c.subCategories, c.classFlags, c.version, c.sdkVersion);
    }
    // owned() takes over the reference the context starts with; because plugin is declared after
    // it, the plugin is destroyed first and the context is released last.
    IPtr<vst3host::HostContext> context = owned(new vst3host::HostContext());
    auto plugin = vst3host::Plugin::Create(*module, context, error);
    if (!plugin) {
        std::fprintf(stderr, "vst3host: %s\n", error.c_str());
        return 1;
    }
    std::printf("latency %u, tail %u\n", plugin->Processor()->getLatencySamples(), plugin->Processor()->getTailSamples());
    for (const auto& p : plugin->Parameters()) {
        std::printf("param %u \"%s\" units \"%s\" steps %d default %.6f (%s) flags 0x%X\n", p.id, p.title.c_str(),
            p.units.c_str(), p.stepCount, p.defaultNormalized, plugin->ValueText(p.id, p.defaultNormalized).c_str(),
            static_cast<unsigned>(p.flags));
    }
    return 0;
}

// argv[2] is the bundle, argv[3] the input, argv[4] the output, and from argv[5] on come id=value
// changes; the output is always a stereo float WAV at the input's sample rate.
int render(int argc, char** argv)
{
    const char* bundle = argv[2];
    SF_INFO inInfo{};
    SNDFILE* inFile = sf_open(argv[3], SFM_READ, &inInfo);
    if (!inFile) {
        // With a null handle, sf_strerror reports the error left by the failed sf_open.
        std::fprintf(stderr, "vst3host: cannot read %s: %s\n", argv[3], sf_strerror(nullptr));
        return 1;
    }
    if (inInfo.channels < 1 || inInfo.channels > 2) {
        std::fprintf(stderr, "vst3host: only mono and stereo input\n");
        sf_close(inFile);
        return 1;
    }
    std::string error;
    auto module = vst3host::Module::Load(bundle, error);
    IPtr<vst3host::HostContext> context = owned(new vst3host::HostContext());
    auto plugin = module ? vst3host::Plugin::Create(*module, context, error) : nullptr;
    const int block = 512;
    // The plug-in gets the input's channel count and a stereo output, and is started for blocks of
    // up to 512 frames in 64-bit offline mode; error is empty when only a later step failed, hence
    // the generic message.
    if (!plugin || !plugin->SetBuses(inInfo.channels, 2) || !plugin->Start(inInfo.samplerate, block, true, true)) {
        std::fprintf(stderr, "vst3host: %s\n", error.empty() ? "set-up failed" : error.c_str());
        sf_close(inFile);
        return 1;
    }
    vst3host::ProcessOptions options;
    for (int i = 5; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq) {
            std::fprintf(stderr, "vst3host: expected id=value, got %s\n", argv[i]);
            sf_close(inFile);
            return 1;
        }
        // strtoul reads the decimal id and stops at '=', and atof reads the value after it:
        // "3=0.25" gives id 3, value 0.25 at offset 0, while a non-numeric id becomes 0.
        options.changes.push_back({static_cast<Vst::ParamID>(std::strtoul(argv[i], nullptr, 10)), 0, std::atof(eq + 1)});
    }
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = 2;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* outFile = sf_open(argv[4], SFM_WRITE, &outInfo);
    if (!outFile) {
        std::fprintf(stderr, "vst3host: cannot write %s\n", argv[4]);
        sf_close(inFile);
        return 1;
    }
    std::vector<double> interleaved(static_cast<size_t>(block * inInfo.channels));
    std::vector<double> outInterleaved(static_cast<size_t>(block * 2));
    std::vector<std::vector<double>> in(static_cast<size_t>(inInfo.channels), std::vector<double>(block)), out;
    for (;;) {
        // The last read may return fewer than 512 frames; the per-channel vectors keep stale
        // samples past got, but only got frames are processed and written.
        sf_count_t got = sf_readf_double(inFile, interleaved.data(), block);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i)
            for (int c = 0; c < inInfo.channels; ++c)
                in[static_cast<size_t>(c)][static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * inInfo.channels + c)];
        // Process resizes out to the output channel count, so out can start empty.
        plugin->Process(in, out, static_cast<int>(got), options);
        // Parameter changes go with the first block only; later blocks carry none.
        options.changes.clear();
        for (sf_count_t i = 0; i < got; ++i)
            for (int c = 0; c < 2; ++c)
                outInterleaved[static_cast<size_t>(i * 2 + c)] = out[static_cast<size_t>(c)][static_cast<size_t>(i)];
        sf_writef_double(outFile, outInterleaved.data(), got);
    }
    sf_close(outFile);
    sf_close(inFile);
    return 0;
}

} // namespace

// "info" needs exactly one argument after it, "render" at least three; anything else prints usage
// and exits with 2.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "info") == 0)
        return info(argv[2]);
    if (argc >= 5 && std::strcmp(argv[1], "render") == 0)
        return render(argc, argv);
    std::fprintf(stderr,
        "usage: vst3host info <bundle.vst3>\n"
        "       vst3host render <bundle.vst3> in.wav out.wav [id=normalised ...]\n");
    return 2;
}
