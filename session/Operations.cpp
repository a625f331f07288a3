#include "session/Operations.h"

#include "engine/FrameReader.h"
#include "engine/Quorvane.h"
#include "interop/FormatTagExport.h"
#include "interop/LoopedWav.h"
#include "interop/OggCut.h"
#include "interop/TagExport.h"
#include "interop/WavLoopChunk.h"
#include "interop/MainEntry.h"
#include "platform/Errors.h"
#include "platform/OutputFiles.h"
#include "platform/ReplaceFile.h"

#include <filesystem>
#include <tuple>

namespace {

// The files an output must never be: the song's own, unless the request allows it.
std::vector<std::string> Protected(const TSong& Song, bool MayReplaceInput) {
  if (MayReplaceInput || Song.Path.empty()) return {};
  return {Song.Path};
}

}  // namespace

namespace {

// The checks below over a song's format alone, so that an encode can make them before the song
// it writes exists. Path names the song in messages.
void CheckFormatLoopsWritable(TFormat Format, const std::string& Path) {
  if (Writes(Format, TWrite::OwnLoops)) return;
  const std::string format = FormatName(Format);
  const std::string why = "it is " + format + ", which is read only";
  throw Refusal(TErrorReason::ReadOnlyFormat, Path, format, why, Path.empty() ? why : Path + ": " + why);
}

void CheckFormatOwnName(TFormat Format, const std::string& Path, const std::string& Output) {
  if (ExtensionOf(Output).empty() || NamedBy(Format, Output) || !IsAudioName(Output)) return;
  const std::string format = FormatName(Format);
  const std::string why = "it is " + format + "; export writes " + format + " for it, which " + Output + " does not name";
  const std::string message = Path.empty() ? why : Path + ": " + why;
  // A Quorvane name is a wish for a Quorvane file, which only Ogg Vorbis goes into.
  if (NamedBy(TFormat::Quorvane, Output) && Format != TFormat::Vorbis)
    throw Refusal(TErrorReason::QuorvaneNeedsVorbis, Path, format, why, message);
  throw Refusal(TErrorReason::OtherFormatName, Output, format, why, message);
}

}  // namespace

void CheckLoopsWritable(const TSong& Song) { CheckFormatLoopsWritable(Song.Format, Song.Path); }

void CheckOwnFormatName(const TSong& Song, const std::string& Output) {
  CheckFormatOwnName(Song.Format, Song.Path, Output);
}

std::optional<TLoopsWritten> ExportLoops(const TSong& Song, const TLoopTable& Table, const TLoopsExport& Request,
                                         const TJobControl& Control) {
  CheckOutput(Request.Output, Protected(Song, Request.MayReplaceInput));
  // A loop given as frames is entry 0 of the table written.
  const TLoopTable table =
      Request.Loop ? WithGivenLoop(Table, *Request.Loop, Song.Info.Rate, Song.Info.Frames, Song.Path) : Table;
  const std::optional<int> entry = Request.Loop ? std::optional<int>(0) : Request.Entry;
  if (Request.DecodedWavForOtherFormats && Song.Format != TFormat::Wav &&
      FormatToWrite(Request.Output, TWrite::Decoded) == TFormat::Wav)
    return ExportWavLoops(Song, table, entry, Request.Output, Control);
  CheckLoopsWritable(Song);
  CheckOwnFormatName(Song, Request.Output);
  TFormatExport out = WithFormatLoops(Song, table, entry, Request.Target);
  if (Control.Cancelled()) return std::nullopt;
  ReplaceFile(Request.Output, {{out.File.data(), out.File.size()}});
  Control.Report(1);
  return TLoopsWritten{std::move(out.Tags), std::move(out.Loops), -1};
}

std::optional<TLoopsWritten> ExportWavLoops(const TSong& Song, const TLoopTable& Table, std::optional<int> Entry,
                                            const std::string& Output, const TJobControl& Control) {
  std::optional<std::vector<TWavLoop>> loops = ExportLoopedWav(Song, Table, Entry, Output, Control);
  if (!loops) return std::nullopt;
  return TLoopsWritten{{}, std::move(*loops), Song.Info.Frames};
}

namespace {

// What a song can be written as with its table, for a refusal: ".qv (a Quorvane file), or .ogg or
// .oga (Ogg Vorbis with the loop in its tags)".
std::string TableOutputsOf(TFormat Format) {
  std::string names;
  const auto exts = FormatInfo(Format).Extensions;
  for (size_t i = 0; i < exts.size(); ++i)
    names += (i == 0 ? "" : i + 1 == exts.size() ? " or " : ", ") + std::string(".") + exts[i];
  names += std::string(" (") + FormatName(Format) + " with the loop in its " + (Format == TFormat::Wav ? "smpl chunk)" : "tags)");
  if (Format != TFormat::Vorbis) return names;
  return std::string(".") + FormatInfo(TFormat::Quorvane).Extensions.front() + " (a Quorvane file), or " + names;
}

}  // namespace

TTableOutput TableOutputFor(const TSong& Song, const std::string& Output) {
  // A Quorvane file holds Ogg Vorbis; every other song goes into its own format.
  if (Song.Format == TFormat::Vorbis && NamedBy(TFormat::Quorvane, Output)) return TTableOutput::Quorvane;
  if (Writes(Song.Format, TWrite::OwnLoops) && NamedBy(Song.Format, Output)) return TTableOutput::OwnFormat;
  const std::string format = FormatName(Song.Format);
  const std::string why = "cannot hold " + (Song.Path.empty() ? std::string("the song") : Song.Path) + ", which is " +
                          format +
                          (Writes(Song.Format, TWrite::OwnLoops) ? ": write " + TableOutputsOf(Song.Format)
                                                                 : ", read only: nothing with its loop can be written");
  throw Refusal(TErrorReason::NoSongOutputName, Output, format, why, Output + ": " + why);
}

std::optional<TLoopsWritten> WriteTable(const TSong& Song, const TLoopTable& Table, const TTableWrite& Request,
                                        const TJobControl& Control) {
  if (TableOutputFor(Song, Request.Output) == TTableOutput::Quorvane) {
    CheckOutput(Request.Output, Protected(Song, false));
    if (Control.Cancelled()) return std::nullopt;
    SaveQuorvane(Request.Output, Table, Song.Ogg());
    Control.Report(1);
    return TLoopsWritten{};
  }
  TLoopsExport request;
  // One loop goes into tags; a `smpl` chunk holds every entry that can jump.
  request.Entry = Song.Format == TFormat::Wav ? std::nullopt : Request.Entry;
  request.Target = Request.Target;
  request.Output = Request.Output;
  request.DecodedWavForOtherFormats = false;
  return ExportLoops(Song, Table, request, Control);
}

std::optional<TRenderResult> Render(const TSong& Song, const TLoopTable& Table, const TRenderOptions& Options,
                                    const std::string& Output, const TJobControl& Control) {
  CheckOutput(Output, Protected(Song, false));
  std::optional<TRendered> rendered = RenderToFile(Song, Table, Options, Output, Control);
  if (!rendered) return std::nullopt;
  return TRenderResult{std::move(*rendered), ChooseEntry(Table, Options.Entry, Song.Info.Rate, Song.Info.Frames)};
}

std::optional<TSplit> Split(const TSong& Song, const TLoopTable& Table, std::optional<int> Entry,
                            const std::string& Prefix, const TJobControl& Control,
                            const std::vector<std::pair<std::string, std::string>>& Beside) {
  const TSplitFiles names = SplitFileNames(Prefix);
  for (const std::string& name : {names.Intro, names.Loop, names.Outro}) CheckOutput(name, Protected(Song, false));
  for (const auto& [name, text] : Beside) CheckOutput(name, Protected(Song, false));
  return SplitLoop(Song, Table, Entry, Prefix, Control, Beside);
}

namespace {

std::span<const uint8_t> BytesOf(const std::string& Text) {
  return {reinterpret_cast<const uint8_t*>(Text.data()), Text.size()};
}

EError GodotRefusal(TFormat Format, const std::string& Path) {
  const std::string format = FormatName(Format);
  const std::string why = "it is " + format + "; Godot's loops are written into an Ogg Vorbis or a WAV file";
  return Refusal(TErrorReason::GodotNeedsOggOrWav, Path, format, why, Path.empty() ? why : Path + ": " + why);
}

// Whether Godot's files for a song of Format into Output are the decoded audio as a WAV.
bool GodotDecodes(TFormat Format, const std::string& Output) {
  return Format != TFormat::Wav && FormatToWrite(Output, TWrite::Decoded) == TFormat::Wav;
}

// The audio Godot takes for the loop: an Ogg Vorbis cut at E with the loop's tags, or a WAV with
// the smpl pair it plays; and the .import beside it.
std::pair<Bytes, std::string> GodotFiles(const TSong& Song, const TLoopTable& Table, int Entry, TLoopSpan Span) {
  const int rate = Song.Info.Rate;
  if (Song.Format == TFormat::Vorbis) {
    const TTaggedStream tagged = TagStream(Song.Ogg(), Table, rate, Song.Info.Frames, Entry, TTagTarget::Generic);
    return {CutOggAt(tagged.Ogg, Span.Jump), GodotOggImport(Span.Landing, Span.Jump, rate)};
  }
  if (Song.Format == TFormat::Wav) {
    const TOrWhyNot<TWavLoop> loop = GodotWavLoop(Span.Landing, Span.Jump);
    if (!loop) throw Refusal(TErrorReason::GodotLoopAtStart, Song.Path, FormatName(Song.Format), loop.Why());
    return {PutWavLoops(Song.Ogg(), {*loop}, rate), GodotWavImport(Span.Landing, Span.Jump)};
  }
  throw GodotRefusal(Song.Format, Song.Path);
}

// A song of another format decoded into a WAV for Godot, with the pair it plays and the .import,
// one set. Nothing when cancelled.
TJobFinished GodotDecodedWav(const TSong& Song, TLoopSpan Span, const std::string& Output, const std::string& Beside,
                             const TJobControl& Control) {
  const TOrWhyNot<TWavLoop> loop = GodotWavLoop(Span.Landing, Span.Jump);
  if (!loop) throw Refusal(TErrorReason::GodotLoopAtStart, Song.Path, FormatName(TFormat::Wav), loop.Why());
  TFrameReader reader(Song);
  TOutputSet set({Output, Beside}, Protected(Song, false));
  TAudioFileSpec spec;
  spec.Rate = reader.Rate();
  spec.Channels = reader.Channels();
  spec.Loops = {*loop};
  spec.Frames = reader.Frames();
  TAudioFileWriter out(set, 0, spec);
  if (!CopyDecoded(reader, 0, reader.Frames(), out, Control, 0, reader.Frames())) return std::nullopt;
  out.Finish();
  WriteSetFile(set, 1, BytesOf(GodotWavImport(Span.Landing, Span.Jump)));
  set.Commit();
  return TJobDone{};
}

}  // namespace

std::string EngineOutput(TEngine Engine, const std::string& Output) {
  if (EngineInfo(Engine).Way != TEngineWay::Split || !IsAudioName(Output)) return Output;
  return (std::filesystem::path(Output).parent_path() / std::filesystem::path(Output).stem()).string();
}

std::vector<std::string> EngineFiles(TEngine Engine, const std::string& Output) {
  const std::string beside = BesidePath(Engine, Output);
  if (EngineInfo(Engine).Way != TEngineWay::Split) return {Output, beside};
  const TSplitFiles names = SplitFileNames(Output);
  return {names.Intro, names.Loop, names.Outro, beside};
}

void CheckEngineTakes(TEngine Engine, TFormat Format, const std::string& Path, const std::string& Output) {
  switch (EngineInfo(Engine).Way) {
    case TEngineWay::Split: return;  // any audio is cut into WAVs
    case TEngineWay::Godot:
      if (GodotDecodes(Format, Output)) return;
      CheckFormatOwnName(Format, Path, Output);
      if (Format != TFormat::Vorbis && Format != TFormat::Wav) throw GodotRefusal(Format, Path);
      return;
    case TEngineWay::Snippet:
    case TEngineWay::Numbers:
      CheckFormatLoopsWritable(Format, Path);
      CheckFormatOwnName(Format, Path, Output);
      return;
  }
}

std::optional<TEngineWritten> ExportForEngine(const TSong& Song, const TLoopTable& Table, const TEngineExport& Request,
                                              const TJobControl& Control) {
  const TEngineInfo& engine = EngineInfo(Request.Engine);
  const int rate = Song.Info.Rate;
  const TLoopTable table =
      Request.Loop ? WithGivenLoop(Table, *Request.Loop, rate, Song.Info.Frames, Song.Path) : Table;
  const std::optional<int> asked = Request.Loop ? std::optional<int>(0) : Request.Entry;
  const TOrWhyNot<int> entry = ChooseMainEntry(table, asked, rate, Song.Info.Frames);
  if (!entry) throw NoMainEntry(table, asked, rate, Song.Info.Frames);
  TEngineWritten written;
  written.Span = SpanOf(table[static_cast<size_t>(*entry)], rate);
  written.Rate = rate;
  const int64_t b = written.Span.Landing, e = written.Span.Jump;
  written.Summary = EngineSummary(Request.Engine, Song.Format, Request.Output, b, e, rate);

  if (engine.Way == TEngineWay::Split) {
    const TSplitFiles names = SplitFileNames(Request.Output);
    const std::string beside = BesidePath(Request.Engine, Request.Output);
    if (!Split(Song, table, *entry, Request.Output, Control,
               {{beside, StitchText(Request.Engine, names.Intro, names.Loop, b, e, rate)}}))
      return std::nullopt;
    written.Files = {names.Intro, names.Loop, names.Outro, beside};
    return written;
  }

  const std::string beside = BesidePath(Request.Engine, Request.Output);
  CheckOutput(Request.Output, Protected(Song, false));
  CheckOutput(beside, Protected(Song, false));
  CheckEngineTakes(Request.Engine, Song.Format, Song.Path, Request.Output);
  if (engine.Way == TEngineWay::Godot && GodotDecodes(Song.Format, Request.Output)) {
    if (!GodotDecodedWav(Song, written.Span, Request.Output, beside, Control)) return std::nullopt;
    written.Summary = EngineSummary(Request.Engine, TFormat::Wav, Request.Output, b, e, rate);
    written.Files = {Request.Output, beside};
    return written;
  }
  Bytes audio;
  std::string text;
  if (engine.Way == TEngineWay::Godot) {
    std::tie(audio, text) = GodotFiles(Song, table, *entry, written.Span);
    if (Song.Format == TFormat::Vorbis && !GodotLoopOffset(b, rate).Lands)
      written.Notes.push_back(TEngineNote::GodotPastFloat);
  } else {
    audio = WithFormatLoops(Song, table, *entry, TTagTarget::Generic).File;
    text = EngineText(Request.Engine, Request.Output, b, e, rate);
  }
  if (Control.Cancelled()) return std::nullopt;
  ReplaceFiles({{Request.Output, {audio.data(), audio.size()}}, {beside, BytesOf(text)}}, Protected(Song, false));
  Control.Report(1);
  written.Files = {Request.Output, beside};
  return written;
}

TFormat EncodeFormatOf(const std::string& Output) {
  if (const std::optional<TFormat> format = FormatToWrite(Output, TWrite::Encoded)) return *format;
  const std::string why = "encode writes " + ExtensionList(TWrite::Encoded) + ", which " + Output + " is not";
  throw Refusal(TErrorReason::NoEncodeName, Output, "", why, Output + ": " + why);
}

namespace {

// Song encoded as Format and its seam compared, in memory; nothing when cancelled.
std::optional<TEncodeResult> EncodeCompared(const TSong& Song, const TLoopTable& Table, TFormat Format,
                                            const TEncodeOptions& Options, const TJobControl& Control) {
  std::optional<TEncodedLoop> encoded = EncodeWithLoop(Song, Table, Format, Options, Control);
  if (!encoded || Control.Cancelled()) return std::nullopt;
  TFrameReader before(Song), after(encoded->Ogg());
  TEncodeResult r{std::move(*encoded), {}};
  r.Seam = CompareSeams(before, r.Encoded.MasterLoop, after, r.Encoded.Loop);
  if (Control.Cancelled()) return std::nullopt;
  return r;
}

}  // namespace

std::optional<TEncodeResult> EncodeLoop(const TSong& Song, const TLoopTable& Table, const TEncodeOptions& Options,
                                        const std::string& Output, const TJobControl& Control) {
  const TFormat format = EncodeFormatOf(Output);
  CheckOutput(Output, Protected(Song, false));
  std::optional<TEncodeResult> r = EncodeCompared(Song, Table, format, Options, Control);
  if (!r) return std::nullopt;
  ReplaceFile(Output, {{r->Encoded.File.data(), r->Encoded.File.size()}});
  return r;
}

void CheckEncodeForEngine(TEngine Engine, const std::string& Output, const std::string& Master) {
  const TFormat format = EncodeFormatOf(Output);
  const std::string files = EngineOutput(Engine, Output);
  // A Quorvane file is read as the Ogg Vorbis inside, which no engine takes under its name.
  if (format == TFormat::Quorvane && EngineInfo(Engine).Way == TEngineWay::Godot) throw GodotRefusal(format, Output);
  CheckEngineTakes(Engine, format == TFormat::Quorvane ? TFormat::Vorbis : format, Output, files);
  for (const std::string& file : EngineFiles(Engine, files))
    CheckOutput(file, Master.empty() ? std::vector<std::string>{} : std::vector<std::string>{Master});
}

std::optional<TEngineEncodeResult> EncodeForEngine(const TSong& Song, const TLoopTable& Table,
                                                   const TEncodeOptions& Options, TEngine Engine,
                                                   const std::string& Output, const TJobControl& Control) {
  CheckEncodeForEngine(Engine, Output, Song.Path);
  std::optional<TEncodeResult> r = EncodeCompared(Song, Table, EncodeFormatOf(Output), Options, Control);
  if (!r) return std::nullopt;
  // The encoded file, read back as export reads a file, under the master's name so that no file
  // of the set can replace the master.
  const std::shared_ptr<const TSong> encoded = SongFromBytes(r->Encoded.File, Song.Path);
  TEngineExport request;
  request.Engine = Engine;
  request.Loop = r->Encoded.Loop;
  request.Output = EngineOutput(Engine, Output);
  std::optional<TEngineWritten> written =
      ExportForEngine(*encoded, encoded->StoredTable.value_or(TLoopTable{}), request, Control);
  if (!written) return std::nullopt;
  return TEngineEncodeResult{std::move(*r), std::move(*written)};
}

void TakeFoundLoop(TLoopDocument& Document, int Index, const TLoopCandidate& Found, std::optional<int32_t> Count) {
  TLoopEntry entry = WithLoop(Document.Entry(Index), Found.BeginTime, Found.EndTime);
  if (Count) entry.LoopCount = *Count;
  Document.EditEntry(Index, entry);
}
