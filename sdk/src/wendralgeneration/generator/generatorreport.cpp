/*
 * Formats generator settings, timings and results as text and sends them to the log line by line
 * as information messages. The reports share a few helpers: one formats and emits a line, one
 * draws section borders, and the rest turn flags, guids and empty names into text. The generation
 * report prints totals first, then on request hands sectors with events to the sector report, and
 * ends with the abstract graph report. The configuration and profiling reports are not called from
 * the others.
 */
#include "wendralgeneration/generator/generatorreport.h"

#include "wendralgeneration/generator/generatorparameters.h"
#include "wendralruntime/log/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Ostra {

namespace {
// Borders and prefixes. D and E are complete rules, the light one around a section and the heavy
// one around a whole report; H and B go in front of the heading text inside them.
const char *const D = "------------------------------------------------------ ";
const char *const E = "==============================================================";
const char *const H = "---- ";
const char *const B = "======== ";

// One line of a report, with its "\n", as an information message.
__attribute__((format(printf, 1, 2))) void Line(const char *format, ...) {
    // Longer text is cut at 2047 characters, because vsnprintf keeps one byte for the terminator.
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text is passed as an argument and not as the format, so a percent sign in a
    // file or sector name is not interpreted a second time.
    LogMessage(LogMessageId_Info, "%s\n", text);
}

const char *Flag(u32 value) {
    return value ? "true" : "false";
}

// Keeps the text of a guid for as long as the object lives. As a temporary inside a call to Line
// it lasts until that call has returned, so the pointer to its text stays valid during the
// formatting.
struct GuidText {
    explicit GuidText(const OvGuid &guid) { guid.ToString(text); }
    char text[OvGuid::TextSize + 1];
};

// The result may belong to the given string, so it must not be kept longer than the string.
const char *OrNone(const String &text) {
    return text.IsEmpty() ? "--NONE--" : text.CStr();
}

// Call this in pairs with the same heading. Opening writes the rule and then the heading; closing
// mirrors that and adds an empty line to set the next section apart.
void Framed(const char *heading, bool open) {
    if (open) {
        Line("%s", D);
        Line("%s%s", H, heading);
    } else {
        Line("%s%s", H, heading);
        Line("%s", D);
        // The empty text goes through a %s because compilers that check formats can warn about an
        // empty format string.
        Line("%s", "");
    }
}
} // namespace

// The parameters are listed from their fields mapping, so a field added to the mapping appears
// here by itself. Run options and sector infos are written out by hand, and a new one needs its
// own line. The parameters are not const because the mapping binds their fields; the loop only
// reads through those pointers.
void LogGeneratorConfigurationReport(const GeneratorStatus &status, GeneratorParameters &parameters,
                                     const GeneratorRunOptions &o, const GeneratorSectorBuilderInfo *sectors,
                                     u32 sectorCount) {
    Line("%s", E);
    Line("%sGenerator Configuration Info", B);
    Line("%s", "");

    Framed("GeneratorSystem Info", true);
    Line("ParallelForInterface status:       %s", status.parallelForSet ? "SET" : "UNSET");
    Line("VisualDebugServer status:           %s",
         status.visualDebugServerPresent ? "CONNECTED" : "DECONNECTED");
    Framed("GeneratorSystem Info", false);

    Framed("GeneratorParameters Info", true);
    // The Version entry binds to this word instead of a field of the parameters, so it has to live
    // until the loop is done.
    u32 version = 0;
    BlobFieldsMapping mapping;
    parameters.FillFieldsMapping(mapping, &version);
    for (const BlobFieldsMapping::Field32 &f : mapping.GetFields32()) {
        // The four bytes are copied out both as a word and as a float, and the type decides which
        // copy is printed. The bits of 2.0f, for instance, read 1073741824 as a word, so a float
        // must reach the first branch. Using memcpy avoids reading one type through a pointer to
        // the other.
        u32 word;
        std::memcpy(&word, f.variable, 4);
        float value;
        std::memcpy(&value, f.variable, 4);
        if (f.type == BlobFieldsMapping::FieldType_Float)
            Line("%s : %f", f.name, double(value));
        else if (f.type == BlobFieldsMapping::FieldType_Flag)
            Line("%s : %s", f.name, Flag(*static_cast<const u8 *>(f.variable)));
        else if (f.type == 2)
            Line("%s : %i", f.name, i32(word));
        else
            Line("%s : %u", f.name, word);
    }
    Framed("GeneratorParameters Info", false);

    Framed("GeneratorRunOptions", true);
    Line("generationRevision                  : %u", o.m_generationRevision);
    Line("doSaveGeneratorInputOutput          : %s", Flag(o.m_doSaveGeneratorInputOutput));
    Line("generatorInputOuputSaveFileName     : %s", o.m_generatorInputOuputSaveFileName.CStr());
    Line("doMultiCore                         : %s", Flag(o.m_doMultiCore));
    Line("doWriteNavDataFiles                 : %s", Flag(o.m_doWriteNavDataFiles));
    Line("doWriteColDataFiles                 : %s", Flag(o.m_doWriteColDataFiles));
    Line("doWriteDataIndexFile                : %s", Flag(o.m_doWriteDataIndexFile));
    Line("doEnableLimitedMemoryMode           : %s", Flag(o.m_doEnableLimitedMemoryMode));
    Line("limitedMemoryModeTileSizeInNbCells  : %u", o.m_limitedMemoryModeTileSizeInNbCells);
    Line("outputFilesEndianness               : %u", o.m_outputFilesEndianness);
    Line("doUseTlsIfAvailable                 : %s", Flag(o.m_doUseTlsIfAvailable));
    Line("doProfile                           : %s", Flag(o.m_doProfile));
    Line("doLogConfiguration                  : %s", Flag(o.m_doLogConfiguration));
    Line("doLogReport                         : %s", Flag(o.m_doLogReport));
    Line("doLogReportDetails                  : %s", Flag(o.m_doLogReportDetails));
    Line("doLogPerSectorReport                : %s", Flag(o.m_doLogPerSectorReport));
    Framed("GeneratorRunOptions", false);

    static const char *const changes[] = {"SECTOR_CHANGED", "SECTOR_NOCHANGE", "SECTOR_REMOVED"};
    for (u32 i = 0; i < sectorCount; ++i) {
        const GeneratorSectorBuilderInfo &s = sectors[i];
        Line("%s", D);
        Line("%sSector %u Info", H, i);
        Line("sectorName         : %s", s.name);
        Line("sectorGuidString   : %s", GuidText(s.guid).text);
        // The test keeps the index inside the three names; for a larger value the line is left
        // out.
        if (s.sectorChange < 3) Line("SectorChange       : %s", changes[s.sectorChange]);
        Line("doGenerateNavData      : %s", Flag(s.toBuild));
        Line("doGenerateColData     : %s", Flag(s.makeColData));
        Line("%sSector %u Info", H, i);
        Line("%s", D);
        Line("%s", "");
    }
    Line("%sGenerator Configuration Info", B);
    Line("%s", E);
    Line("%s", "");
}

void LogGeneratorProfilingReport(const GeneratorProfilingStats &stats) {
    // A label belongs to the entry with the same index, so the order must follow that of the
    // entries. Too many labels do not compile, but a missing one would leave a null pointer for
    // the %s below.
    static const char *const labels[GeneratorProfilingStats::EntryCount] = {
        "raster              ", "navRaster           ", "navRasterPainting   ",
        "heightField         ", "boundaries          ", "navCellBlob         "};
    Framed("Generator Profiling", true);
    for (u32 i = 0; i < GeneratorProfilingStats::EntryCount; ++i) {
        const GeneratorProfilingStats::Figure &f = stats.m_entries[i];
        // The sum is converted to seconds while the maximum stays in milliseconds: a sum of 2500
        // and a maximum of 40 print as 2.500000 and 40.000000.
        Line("%s total(s)=%f max(ms)=%f @ {%i;%i}", labels[i], double(f.sumMs * 0.001f), double(f.maxMs), f.x,
             f.y);
    }
    Framed("Generator Profiling", false);
}

// The input and nav data sections are tested one by one, not as alternatives, so one sector can
// print several of them. Section headings get the indentation once and their details twice: with
// two spaces, details start at the fourth column after the margin.
void LogGeneratorSectorReport(const GeneratorSectorReport &r) {
    const char *p = r.m_indentation.CStr();
    GuidText guid(r.m_sectorGuid);
    Line("%s%s", p, D);
    Line("%s%s%s sector %s %s", p, H, r.m_isPatch ? "PATCH" : "REGULAR", r.m_sectorName.CStr(), guid.text);
    if (r.m_inputLoadedFromClientInput) {
        Line("%sINPUT: LOADED FROM CLIENTINPUT", p);
        Line("%s%sLoaded: %s", p, p, r.m_loadedClientInputFileName.CStr());
        Line("%s%sInput Consume time : %.2f seconds", p, p, double(r.m_inputConsumptionTime));
        Line("%s%sInputTriangle Count: %u triangles", p, p, r.m_inputTriangleCount);
    }
    if (r.m_inputGeneratedByProducer) {
        Line("%sINPUT: GENERATED FROM INPUTPRODUCER", p);
        Line("%s%sInput Consume time:  %.2f seconds", p, p, double(r.m_inputConsumptionTime));
        Line("%s%sInputTriangle Count: %u", p, p, r.m_inputTriangleCount);
        Line("%s%sSaved: %s", p, p, OrNone(r.m_savedClientInputFileName));
    }
    if (r.m_navDataGenerated) {
        Line("%sGENERATED NAVDATA: REGULAR", p);
        Line("%s%sGeneration Time: %.2f seconds", p, p, double(r.m_generationTime));
        // The size becomes a double before the division, so 1536 bytes print as 1.50 and not as
        // 1.00.
        Line("%s%sNavData Size   : %.2f kilobytes", p, p, double(r.m_navDataSize) / 1024);
        Line("%s%sNavData File: %s", p, p, OrNone(r.m_navDataFileName));
    }
    if (r.m_patchNavDataGenerated) {
        Line("%sGENERATED NAVDATA: PATCH", p);
        Line("%s%sGeneration Time  : %.2f seconds", p, p, double(r.m_generationTime));
        Line("%s%sNavDataPatch Size: %.2f kilobytes", p, p, double(r.m_patchNavDataSize) / 1024);
        Line("%s%sNavDataPatch File: %s", p, p, OrNone(r.m_patchNavDataFileName));
    }
    if (!r.HasEvent()) Line("%sNothing loaded or generated", p);
    if (r.m_printDetails) {
        const float ex = r.m_inputBoxMax[0] - r.m_inputBoxMin[0];
        const float ey = r.m_inputBoxMax[1] - r.m_inputBoxMin[1];
        // The box is printed only with a positive extent in x and y. An inverted one, say from 10
        // to 0, gives -10 and is skipped; height is not tested, so flat input still passes. The
        // counts below are printed either way.
        if (ex > 0.0f && ey > 0.0f) {
            Line("%sInput geometry BBOX Min: (%.2f,%.2f,%.2f)", p, double(r.m_inputBoxMin[0]),
                 double(r.m_inputBoxMin[1]), double(r.m_inputBoxMin[2]));
            Line("%sInput geometry BBOX Max: (%.2f,%.2f,%.2f)", p, double(r.m_inputBoxMax[0]),
                 double(r.m_inputBoxMax[1]), double(r.m_inputBoxMax[2]));
            Line("%sInput geometry BBOX Extent: %.2f Km by %.2f Km", p, double(ex * 0.0001f),
                 double(ey * 0.0001f));
        }
        Line("%sNb Input cells:       %u", p, r.m_inputCellCount);
        Line("%sNb NavData cells:     %u", p, r.m_navDataCellCount);
        Line("%sNb Main cells:        %u", p, r.m_mainCellCount);
        Line("%sNb Overlap cells:     %u", p, r.m_overlapCellCount);
        Line("%sNb NavData Element:   %u", p, r.m_navDataElementCount);
        Line("%sNavMesh size:         %u bytes", p, r.m_navMeshSize);
        Line("%sOverlap size:         %u bytes", p, r.m_overlapNavMeshSize);
    }
    Line("%s%ssector %s", p, H, r.m_sectorName.CStr());
    Line("%s%s", p, D);
    Line("%s", "");
}

void LogGeneratorReport(GeneratorReport &r) {
    const char *i = r.m_indentation.CStr();
    if (r.m_printBanners) {
        Line("%s%s", i, E);
        Line("%s%sGENERATION REPORT", i, B);
        Line("%s", "");
    }
    Line("%sSaved GenIO File: %s", i, OrNone(r.m_savedGenIOFileName));
    const struct {
        const char *label;
        float value;
        float threshold;
    } times[] = {{"Input Consumption time:        ", r.m_inputConsumptionTime, 0.05f},
                 {"Load InputTiles time:          ", r.m_loadInputTilesTime, 0.05f},
                 {"Raw NavMesh Generation time:   ", r.m_rawNavMeshGenerationTime, 0.05f},
                 {"TagVolume Integration time:    ", r.m_tagVolumeIntegrationTime, 0.05f},
                 {"NavMesh Filtering time:        ", r.m_navMeshFilteringTime, 0.05f},
                 {"Aggregate NavData time:        ", r.m_aggregateNavDataTime, 0.05f},
                 {"Total Generation time:         ", r.m_totalGenerationTime, 0.0f}};
    // Short steps are left out: 0.04 seconds falls below the 0.05 threshold. The total has a
    // threshold of 0, so it is printed even as 0.00.
    for (const auto &t : times)
        if (t.value >= t.threshold) Line("%s%s%.2f seconds", i, t.label, double(t.value));
    const struct {
        const char *label;
        u32 value;
    } counts[] = {{"REGULAR Sector count:          ", r.m_regularSectorCount},
                  {"PATCH Sector count:            ", r.m_patchSectorCount},
                  {"ClientInput Loaded count:      ", r.m_clientInputLoadedCount},
                  {"Sector InputProduced count:    ", r.m_inputProducedCount},
                  {"ClientInput Saved count:       ", r.m_clientInputSavedCount},
                  {"Generated NavData Patch count: ", r.m_patchNavDataGeneratedCount},
                  {"Generated NavData count:       ", r.m_navDataGeneratedCount}};
    // A count of zero gets no line, so a label that is absent here means that there were none.
    for (const auto &c : counts)
        if (c.value >= 1) Line("%s%s%u", i, c.label, c.value);
    Line("%s", "");

    if (r.m_printSectorReports) {
        // Sectors without events are only counted in the first pass and listed briefly in a second
        // one. With five sectors, two of them quiet, three full reports come first, then a heading
        // with the number 2 and two short lines.
        u32 quiet = 0;
        for (GeneratorSectorReport &s : r.m_sectorReports) {
            if (!s.HasEvent()) {
                ++quiet;
                continue;
            }
            // The setting of the whole report replaces the sector's own. This write is why the
            // report is not taken as const.
            s.m_printDetails = r.m_printDetails;
            LogGeneratorSectorReport(s);
        }
        if (quiet) {
            Line("%s%s", i, D);
            Line("%s%s%u Sectors for which nothing happened", i, H, quiet);
            for (const GeneratorSectorReport &s : r.m_sectorReports)
                if (!s.HasEvent())
                    Line("%s%s sector %s %s", i, s.m_isPatch ? "PATCH  " : "REGULAR",
                         GuidText(s.m_sectorGuid).text, s.m_sectorName.CStr());
            Line("%s%sSectors for which nothing happened", i, H);
            Line("%s%s", i, D);
            Line("%s", "");
        }
    }
    if (r.m_printBanners) {
        Line("%s%sGENERATION REPORT", i, B);
        Line("%s%s", i, E);
        Line("%s", "");
    }
    // Called whether or not banners are on; it prints nothing when no nav data was processed.
    LogAbstractGraphGenerationReport(r.m_abstractGraph);
}

void LogAbstractGraphGenerationReport(const AbstractGraphGenerationReport &a) {
    if (a.m_navDataProcessedCount == 0) return;
    // The indentation is fixed at two spaces, whatever the calling report uses.
    const char *j = "  ";
    Line("%s%s", j, E);
    Line("%s%sABSTRACT GRAPH POST PROCESS REPORT", j, B);
    Line("%s", "");
    Line("%sTotal PostProcess time: %f", j, double(a.m_totalPostProcessTime));
    // Framed writes without indentation, so this section draws its own borders: rule and heading
    // to open, heading and rule to close.
    Line("%s%s", j, D);
    Line("%s%sAverage Abstract Graph Generation", j, H);
    Line("%sCreate Nodes time:                  %.2f seconds", j, double(a.m_createNodesTime));
    Line("%sCompute Costs time:                 %.2f seconds", j, double(a.m_computeCostsTime));
    Line("%sTotal Generation time:              %.2f seconds", j, double(a.m_generationTime));
    Line("%s", j);
    Line("%sAbstractGraph Count :               %u", j, a.m_abstractGraphCount);
    Line("%sAverage Node Count :                %u", j, a.m_averageNodeCount);
    Line("%sAverage Neighbor Node Count :       %u", j, a.m_averageNeighborNodeCount);
    Line("%s", "");
    Line("%s%sAverage Abstract Graph Generation", j, H);
    Line("%s%s", j, D);
    Line("%s", "");
    Line("%s%sABSTRACT GRAPH POST PROCESS REPORT", j, B);
    Line("%s%s", j, E);
    Line("%s", "");
}

} // namespace Ostra
