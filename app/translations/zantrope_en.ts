<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>Engine</name>
    <message>
        <source>ファイルの読み込みに失敗</source>
        <translation type="vanished">Could not read the file</translation>
    </message>
</context>
<context>
    <name>ErrorText</name>
    <message>
        <source>不明なエラー</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>ファイル「%1」が見つかりません</source>
        <translation>File &quot;%1&quot; not found</translation>
    </message>
    <message>
        <source>ファイル「%1」を読めません：%2</source>
        <translation>Cannot read file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>ファイル「%1」は大きすぎます：%2</source>
        <translation type="vanished">File &quot;%1&quot; is too large: %2</translation>
    </message>
    <message>
        <source>ファイルの読み込みに失敗</source>
        <translation type="vanished">Could not read the file</translation>
    </message>
    <message>
        <source>ファイル「%1」は壊れています：%2</source>
        <translation type="vanished">File &quot;%1&quot; is damaged: %2</translation>
    </message>
    <message>
        <source>ファイル「%1」は再生できません：%2</source>
        <translation type="vanished">File &quot;%1&quot; cannot be played: %2</translation>
    </message>
    <message>
        <source>ファイル「%1」に書き込めません：%2</source>
        <translation>Cannot write file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>サウンドデバイスのエラー：%1</source>
        <translation>Sound device error: %1</translation>
    </message>
    <message>
        <source>ファイルの読み込みに失敗：「%1」は Ogg Vorbis のストリームではありません</source>
        <translation>Could not read the file: &quot;%1&quot; is not an Ogg Vorbis stream</translation>
    </message>
    <message>
        <source>音声がバイト %1 で壊れています：そこから先は再生できません</source>
        <translation type="vanished">the audio is damaged at byte %1: nothing plays past there</translation>
    </message>
    <message>
        <source>ファイル「%1」の音声がバイト %2 で壊れています：そこから先は再生できません</source>
        <translation type="vanished">The audio of &quot;%1&quot; is damaged at byte %2: nothing plays past there</translation>
    </message>
    <message>
        <source>ループ回数 %1 ではジャンプしません</source>
        <translation>its count %1 never jumps</translation>
    </message>
    <message>
        <source>時間が数ではありません</source>
        <translation>its times are not numbers</translation>
    </message>
    <message>
        <source>ストリームの始まりより前から始まります</source>
        <translation>it begins before the stream</translation>
    </message>
    <message>
        <source>始まりが終わりと同じか、その後です</source>
        <translation>it begins at or after its end</translation>
    </message>
    <message>
        <source>終わりがストリームの終端（フレーム %1）より後です</source>
        <translation>it ends past the stream&apos;s end (frame %1)</translation>
    </message>
    <message>
        <source>LoopData[%1] はありません</source>
        <translation>there is no LoopData[%1]</translation>
    </message>
    <message>
        <source>LoopData[%1] はジャンプできません：%2</source>
        <translation>LoopData[%1] can never jump: %2</translation>
    </message>
    <message>
        <source>ジャンプできるループエントリがありません</source>
        <translation>no loop entry can jump</translation>
    </message>
    <message>
        <source>ジャンプできるループエントリがありません（LoopData[%1]：%2）</source>
        <translation>no loop entry can jump (LoopData[%1]: %2)</translation>
    </message>
    <message>
        <source>%1：同じ名前の別の値のタグなので使いません</source>
        <translation>%1: a second tag of that name with another value, passed over</translation>
    </message>
    <message>
        <source>%1：サンプル数でも時間 [h:]mm:ss[.fff] でもありません</source>
        <translation>%1: not a sample count or a time [h:]mm:ss[.fff]</translation>
    </message>
    <message>
        <source>LOOPSTART のないループの長さか終わりです</source>
        <translation>a loop length or end without LOOPSTART</translation>
    </message>
    <message>
        <source>%1：LOOPLENGTH も LOOPEND もありません</source>
        <translation>%1: no LOOPLENGTH or LOOPEND</translation>
    </message>
    <message>
        <source>LOOPSTART + LOOPLENGTH はどのストリームの長さも超えます</source>
        <translation>LOOPSTART + LOOPLENGTH passes any length a stream can have</translation>
    </message>
    <message>
        <source>ループの終わりが始まりと同じか、その前です</source>
        <translation>the loop ends at or before its start</translation>
    </message>
    <message>
        <source>音声が壊れています：そこから先は再生できません</source>
        <translation type="vanished">the audio is damaged: nothing plays past there</translation>
    </message>
    <message>
        <source>1日より長くなります。ループ回数を減らしてください</source>
        <translation>it would last more than a day; render fewer loops</translation>
    </message>
    <message>
        <source>B の前後 %1 ms 以内にゼロ交差がありません</source>
        <translation>no zero crossing within %1 ms of B</translation>
    </message>
    <message>
        <source>E の前後 %1 ms 以内にゼロ交差がありません</source>
        <translation>no zero crossing within %1 ms of E</translation>
    </message>
    <message>
        <source>B を E より前に保つ同じ向きのゼロ交差の組がありません</source>
        <translation>no pair of zero crossings of the same direction keeps B before E</translation>
    </message>
    <message>
        <source>E の前後 %1 ms 以内に、後ろに比べる %2 フレームを残す終わりがありません</source>
        <translation>no end within %1 ms of E leaves %2 frames after it to compare</translation>
    </message>
    <message>
        <source>B の後ろが無音で、比べるものがありません</source>
        <translation>the audio after B is silent: nothing to match</translation>
    </message>
    <message>
        <source>音声がフレーム %1 で壊れています：そこから先は再生できません</source>
        <translation type="vanished">the audio is damaged at frame %1: nothing plays past there</translation>
    </message>
    <message>
        <source>ファイル「%1」の音声がフレーム %2 で壊れています：そこから先は再生できません</source>
        <translation type="vanished">The audio of &quot;%1&quot; is damaged at frame %2: nothing plays past there</translation>
    </message>
    <message>
        <source>ファイル「%1」の音声が壊れています：そこから先は再生できません</source>
        <translation type="vanished">The audio of &quot;%1&quot; is damaged: nothing plays past there</translation>
    </message>
    <message>
        <source>この音声のサンプルレートかチャンネル数では再生できません</source>
        <translation>the audio cannot be played: its sample rate or channel count is not one that plays</translation>
    </message>
    <message>
        <source>ファイル「%1」はサンプルレートかチャンネル数のために再生できません</source>
        <translation>&quot;%1&quot; cannot be played: its sample rate or channel count is not one that plays</translation>
    </message>
    <message>
        <source>ファイル「%1」は大きすぎます：曲として読めるのは %2 バイトまでです</source>
        <translation>&quot;%1&quot; is too large: a song is read only up to %2 bytes</translation>
    </message>
    <message>
        <source>音声</source>
        <translation>the audio</translation>
    </message>
    <message>
        <source>%1 の音声</source>
        <translation>the %1 audio</translation>
    </message>
    <message>
        <source>ファイル「%1」の音声</source>
        <translation>The audio of &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1 ファイル「%2」の音声</source>
        <translation>The %1 audio of &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1がバイト %2 で壊れています：そこから先は再生できません</source>
        <translation>%1 is damaged at byte %2: nothing plays past there</translation>
    </message>
    <message>
        <source>%1がフレーム %2 で壊れています：そこから先は再生できません</source>
        <translation>%1 is damaged at frame %2: nothing plays past there</translation>
    </message>
    <message>
        <source>%1が壊れています：そこから先は再生できません</source>
        <translation>%1 is damaged: nothing plays past there</translation>
    </message>
    <message>
        <source>Ogg Vorbis のストリームではありません</source>
        <translation>it is not an Ogg Vorbis stream</translation>
    </message>
    <message>
        <source>%1 のデータとして読めません</source>
        <translation>it cannot be read as %1</translation>
    </message>
    <message>
        <source>ファイルの読み込みに失敗：「%1」は %2 のファイルとして読めません</source>
        <translation>Loading failed: &quot;%1&quot; cannot be read as a %2 file</translation>
    </message>
    <message>
        <source>連結（または多重化）された Ogg ストリームには、ひと組のループタグを書き込めません</source>
        <translation>a chained (or multiplexed) Ogg stream cannot carry one set of loop tags</translation>
    </message>
    <message>
        <source>%1 は読み込み専用です：ループを書き込めません</source>
        <translation>%1 is read only: no loop can be written into it</translation>
    </message>
    <message>
        <source>「%1」の拡張子は別の形式のものです：書き出すのは %2 です</source>
        <translation type="vanished">&quot;%1&quot; names another format: what is written is %2</translation>
    </message>
    <message>
        <source>Quorvane ファイルに入るのは Ogg Vorbis だけです：この曲は %1 です</source>
        <translation>a Quorvane file holds Ogg Vorbis only: this song is %1</translation>
    </message>
    <message>
        <source>書き出し先は .ogg・.opus・.qv のいずれかにしてください</source>
        <translation>Give an output ending in .ogg, .opus or .qv</translation>
    </message>
    <message>
        <source>書き出し先は .wav・.flac・.ogg のいずれかにしてください</source>
        <translation>Give an output ending in .wav, .flac or .ogg</translation>
    </message>
    <message>
        <source>「%1」には書き出せません：%2 の曲をループテーブルとともに書き出せるのは、その形式自身か（Ogg Vorbis の曲なら）Quorvane ファイルだけです</source>
        <translation>Cannot write &quot;%1&quot;: a %2 song is written with its loop table only in its own format or, for Ogg Vorbis, as a Quorvane file</translation>
    </message>
    <message>
        <source>保存するデータがありません</source>
        <translation>Nothing to save</translation>
    </message>
    <message>
        <source>「%1」は読み込んだファイルそのものです：別のファイルに書き出してください</source>
        <translation>&quot;%1&quot; is the input itself: write the result elsewhere</translation>
    </message>
    <message>
        <source>LoopData[%1] はジャンプできません</source>
        <translation>LoopData[%1] can never jump</translation>
    </message>
    <message>
        <source>ループとしてエンコードするものがありません：ジャンプできるループエントリがありません</source>
        <translation>nothing to encode as a loop: no loop entry can jump</translation>
    </message>
    <message>
        <source>そのループは曲の中（フレーム 0〜%1）にありません</source>
        <translation>the loop does not lie inside the song (frames 0 to %1)</translation>
    </message>
    <message>
        <source>ループテーブルの時間では、曲のこれほど後ろにあるループのフレームを表せません</source>
        <translation>a loop table&apos;s times cannot name the loop&apos;s frames this far into the song</translation>
    </message>
    <message>
        <source>エンコードした %1 のストリームの長さが元と違います：何も書き込んでいません</source>
        <translation>the encoded %1 stream is not as long as the song: nothing was written</translation>
    </message>
    <message>
        <source>%1 のエンコーダーはこのサンプルレートかチャンネル数の音声を受け付けません</source>
        <translation>the %1 encoder takes no audio of this sample rate or channel count</translation>
    </message>
    <message>
        <source>%1 へのエンコードに失敗しました</source>
        <translation>encoding to %1 failed</translation>
    </message>
    <message>
        <source>書き込めないコメントがあります：コメントは NAME=value の形で、NAME は ASCII の文字です</source>
        <translation>a comment cannot be written: comments are NAME=value, with NAME in ASCII</translation>
    </message>
    <message>
        <source>コメントが多すぎるか長すぎます</source>
        <translation>the comments are too many or too long</translation>
    </message>
    <message>
        <source>%1 のヘッダーのページの並びが普通と違うため、コメントを書き換えられません</source>
        <translation>the %1 header pages are laid out in an unusual way: the comments cannot be replaced</translation>
    </message>
    <message>
        <source>%1 のヘッダーがバイト %2 で壊れています</source>
        <translation>the %1 headers are damaged at byte %2</translation>
    </message>
    <message>
        <source>%1 のヘッダーが壊れているか、足りません</source>
        <translation>the %1 headers are damaged or incomplete</translation>
    </message>
    <message>
        <source>バイト %1 のページのチェックサムが違います</source>
        <translation>the page at byte %1 has a wrong checksum</translation>
    </message>
    <message>
        <source>%1 の音声が変わってしまうため、何も書き込んでいません</source>
        <translation>the %1 audio would change: nothing was written</translation>
    </message>
    <message>
        <source>RF64 ファイル（64 ビットのサイズ）のチャンクは書き換えられません</source>
        <translation>the chunks of an RF64 file (64-bit sizes) are not rewritten</translation>
    </message>
    <message>
        <source>%1 ファイルに入るループは %2 個までです</source>
        <translation>a %1 file holds at most %2 loops</translation>
    </message>
    <message>
        <source>ループ %1 は %2 ファイルのループポイントに収まりません</source>
        <translation>loop %1 does not fit a %2 file&apos;s loop points</translation>
    </message>
    <message>
        <source>%1 ファイルにループポイントを書き込めません</source>
        <translation>the loop points cannot be written into a %1 file</translation>
    </message>
    <message>
        <source>ファイル「%1」に書き込めません：%2 ファイルは %3 までです</source>
        <translation type="vanished">Cannot write file &quot;%1&quot;: a %2 file holds %3 at most</translation>
    </message>
    <message>
        <source>%1 ファイルは %2 までです</source>
        <translation type="vanished">a %1 file holds %2 at most</translation>
    </message>
    <message>
        <source>ファイル「%1」を作れません：この形式はこのサンプルレートかチャンネル数の音声を持てません</source>
        <translation>Cannot create file &quot;%1&quot;: its format holds no audio of this sample rate or channel count</translation>
    </message>
    <message>
        <source>ファイル「%1」に書き込むものがありません：ストリームから音声が出てきませんでした</source>
        <translation>nothing to write to &quot;%1&quot;: no audio came out of the stream</translation>
    </message>
    <message>
        <source>ストリームがフレーム %1 で終わっています：フレーム %2 まであるはずでした</source>
        <translation>the stream ends at frame %1, before frame %2 it should hold</translation>
    </message>
    <message>
        <source>ストリームがフレーム %1 より前で終わっています</source>
        <translation>the stream ends before frame %1</translation>
    </message>
    <message>
        <source>エンコーダーのベンダー文字列（%1 バイト）のため、タグがコメントの先頭 %2 バイトより後ろになり、RPGツクールが読みません</source>
        <translation>the encoder&apos;s vendor text (%1 bytes) pushes the tags past the first %2 bytes of the comments, where RPG Maker looks for them</translation>
    </message>
    <message>
        <source>ループ回数は 0 より大きくしてください</source>
        <translation>give a number of loops above 0</translation>
    </message>
    <message>
        <source>終わりまで書き出すときは、ループ回数を整数にしてください</source>
        <translation>to render up to the end, give a whole number of loops</translation>
    </message>
    <message>
        <source>フェードは 0〜%1 秒にしてください</source>
        <translation>give a fade of 0 to %1 seconds</translation>
    </message>
    <message>
        <source>フェードまでの時間は 0〜%1 秒にしてください</source>
        <translation>give a delay before the fade of 0 to %1 seconds</translation>
    </message>
    <message>
        <source>長さは 0〜%1 秒にしてください</source>
        <translation>give a length of 0 to %1 seconds</translation>
    </message>
    <message>
        <source>最短のループが最長のループより長くなっています</source>
        <translation>the shortest loop is longer than the longest</translation>
    </message>
    <message>
        <source>B と E の近くは探せません：B を E より前に、E をストリームの中にしてください</source>
        <translation>cannot search near B and E: put B before E, and E within the stream</translation>
    </message>
    <message>
        <source>ファイル「%1」に書き込めません：%2 ファイルは %3 GiB までです</source>
        <translation>Cannot write file &quot;%1&quot;: a %2 file holds %3 GiB at most</translation>
    </message>
    <message>
        <source>%1 ファイルは %2 GiB までです</source>
        <translation>a %1 file holds %2 GiB at most</translation>
    </message>
    <message>
        <source>「%1」は %2 のファイルで、書き込めません（読み込み専用）。ループは 書き出し... で WAV などに書き出せます</source>
        <translation>&quot;%1&quot; is a %2 file, which cannot be written (read only). Export... writes its loops to a WAV file or another format</translation>
    </message>
    <message>
        <source>「%1」には %2 のファイルを書きます：拡張子が別の形式を表しています</source>
        <translation>&quot;%1&quot; would get a %2 file: its extension names another format</translation>
    </message>
    <message>
        <source>Quorvane ファイルに入るのは Ogg Vorbis だけです：「%1」は %2 のファイルです</source>
        <translation>A Quorvane file holds Ogg Vorbis only: &quot;%1&quot; is a %2 file</translation>
    </message>
    <message>
        <source>サンプルレート %1 Hz の音声は再生できません</source>
        <translation>Audio at a sample rate of %1 Hz cannot be played</translation>
    </message>
    <message>
        <source>ファイル「%1」はサンプルレートが %2 Hz で、再生できません</source>
        <translation>&quot;%1&quot; has a sample rate of %2 Hz and cannot be played</translation>
    </message>
    <message>
        <source>ファイルの読み込みに失敗：「%1」は WAV・FLAC・Ogg・MP3 のいずれのファイルでもありません</source>
        <translation>Failed to load the file: &quot;%1&quot; is not a WAV, FLAC, Ogg or MP3 file</translation>
    </message>
    <message>
        <source>ファイルの読み込みに失敗：「%1」は空のファイルです</source>
        <translation>Failed to load the file: &quot;%1&quot; is an empty file</translation>
    </message>
    <message>
        <source>%1 個のリンクが連結された Ogg ストリームです：開けるのは %2 個までです</source>
        <translation>This is an Ogg stream chained from %1 links: at most %2 are opened</translation>
    </message>
    <message>
        <source>ファイルの読み込みに失敗：「%1」は %2 個のリンクが連結された Ogg ストリームです：開けるのは %3 個までです</source>
        <translation>Failed to load the file: &quot;%1&quot; is an Ogg stream chained from %2 links: at most %3 are opened</translation>
    </message>
    <message>
        <source>Godot 向けのループは Ogg Vorbis か WAV のファイルにだけ書き出せます：この曲は %1 です</source>
        <translation>A loop for Godot can be written only into an Ogg Vorbis or WAV file: this song is %1</translation>
    </message>
    <message>
        <source>Godot 向けのループは Ogg Vorbis か WAV のファイルにだけ書き出せます：「%1」は %2 です</source>
        <translation>A loop for Godot can be written only into an Ogg Vorbis or WAV file: &quot;%1&quot; is %2</translation>
    </message>
    <message>
        <source>Godot の WAV ループポイントでは最初のフレームへ戻るループを作れません：ループの始まりを 1 フレーム以上後ろにするか、Ogg Vorbis で書き出してください</source>
        <translation>Godot&apos;s WAV loop points cannot loop back to the first frame: start the loop one frame or more later, or export an Ogg Vorbis</translation>
    </message>
</context>
<context>
    <name>Reason</name>
    <message>
        <source>ファイルがありません</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>アクセスが許可されていません</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>フォルダです</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>途中の名前がフォルダではありません</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>ディスクの空きがありません</source>
        <translation>no space left on the disk</translation>
    </message>
    <message>
        <source>読み取り専用のファイルシステムです</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>FIFO で、ファイルではありません</source>
        <translation>it is a FIFO, not a file</translation>
    </message>
    <message>
        <source>デバイスで、ファイルではありません</source>
        <translation>it is a device, not a file</translation>
    </message>
    <message>
        <source>ソケットで、ファイルではありません</source>
        <translation>it is a socket, not a file</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>ほかのプログラムが 30 秒間そこに書き込み続けています</source>
        <translation>another program has been writing there for 30 s</translation>
    </message>
</context>
<context>
    <name>TExportDialog</name>
    <message>
        <source>書き出し</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>ループを指定回数再生して書き出す（WAV・FLAC・Ogg）</source>
        <translation>Render with the loop played N times (WAV, FLAC, Ogg)</translation>
    </message>
    <message>
        <source>イントロ・ループ・アウトロに分割（WAV 3ファイル）</source>
        <translation>Split into intro, loop and outro (3 WAV files)</translation>
    </message>
    <message>
        <source>ループポイント付きWAV（smpl）</source>
        <translation>WAV with loop points (smpl)</translation>
    </message>
    <message>
        <source>ループタグ付きOgg（再エンコードなし）</source>
        <translation type="vanished">Ogg with loop tags (no re-encoding)</translation>
    </message>
    <message>
        <source>ループ付きでエンコード（Ogg Vorbis・Ogg Opus・Quorvane）</source>
        <translation>Encoded with the loop (Ogg Vorbis, Ogg Opus, Quorvane)</translation>
    </message>
    <message>
        <source>書き出し先は .ogg・.opus・.qv のいずれかにしてください</source>
        <translation type="vanished">Give an output ending in .ogg, .opus or .qv</translation>
    </message>
    <message>
        <source>つなぎ目：元 %1（%2 dB）→ エンコード後 %3（%4 dB）</source>
        <translation>seam: master %1 (%2 dB), encoded %3 (%4 dB)</translation>
    </message>
    <message>
        <source>。エンコードでつなぎ目が悪化しました</source>
        <translation>; encoding made the seam worse</translation>
    </message>
    <message>
        <source>形式</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>自動</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>ループ回数</source>
        <translation>Loops</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>フェードアウト</source>
        <translation>Fade-out</translation>
    </message>
    <message>
        <source>フェード前の延長</source>
        <translation>Delay before the fade</translation>
    </message>
    <message>
        <source>ループの後は曲の最後まで再生（フェードなし）</source>
        <translation>After the loops, play on to the end (no fade)</translation>
    </message>
    <message>
        <source>Oggの品質</source>
        <translation>Ogg quality</translation>
    </message>
    <message>
        <source>ループタグ</source>
        <translation>Loop tags</translation>
    </message>
    <message>
        <source>参照...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>書き出し先</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>書き出す</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>書き出すデータがありません</source>
        <translation>Nothing to export</translation>
    </message>
    <message>
        <source>書き出し先を指定してください</source>
        <translation>Choose where to export to</translation>
    </message>
    <message>
        <source>開いているファイルには書き出せません</source>
        <translation>Cannot export over the opened file</translation>
    </message>
    <message>
        <source>書き出し中...</source>
        <translation>Exporting...</translation>
    </message>
    <message>
        <source>書き出しました：%1</source>
        <translation>Exported: %1</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>キャンセルしました：ファイルは作られていません</source>
        <translation>Cancelled: no file was written</translation>
    </message>
    <message>
        <source>書き出せません：</source>
        <translation>Cannot export: </translation>
    </message>
    <message>
        <source>generic：LOOPSTART, LOOPLENGTH, LOOPEND</source>
        <translation>generic: LOOPSTART, LOOPLENGTH, LOOPEND</translation>
    </message>
    <message>
        <source>rpgmaker：LOOPSTART, LOOPLENGTH（RPGツクール MV/MZ）</source>
        <translation>rpgmaker: LOOPSTART, LOOPLENGTH (RPG Maker MV/MZ)</translation>
    </message>
    <message>
        <source>vgmstream：LOOPSTART, LOOPLENGTH</source>
        <translation>vgmstream: LOOPSTART, LOOPLENGTH</translation>
    </message>
    <message>
        <source>zmusic：LOOP_START, LOOP_END（GZDoom）</source>
        <translation>zmusic: LOOP_START, LOOP_END (GZDoom)</translation>
    </message>
    <message>
        <source>all：すべての形式</source>
        <translation>all: every convention</translation>
    </message>
    <message>
        <source>書き出しませんでした：既存のファイルはそのままです</source>
        <translation>Nothing exported: the existing files stay as they are</translation>
    </message>
    <message>
        <source>次のファイルはすでにあります。置き換えますか？
%1</source>
        <translation>These files exist already. Replace them?
%1</translation>
    </message>
    <message>
        <source>終わりまで書き出すときは、ループ回数を整数にしてください</source>
        <translation>to render up to the end, give a whole number of loops</translation>
    </message>
    <message>
        <source>%1：ストリームを1回だけ再生しました</source>
        <translation>%1: the stream played once</translation>
    </message>
    <message>
        <source>ループポイントを書き込んだ WAV（smpl、再エンコードなし）</source>
        <translation>The WAV with loop points written in (smpl, no re-encoding)</translation>
    </message>
    <message>
        <source>ループタグ（%1 は読み込み専用のため書けません）</source>
        <translation>Loop tags (%1 is read only: not written)</translation>
    </message>
    <message>
        <source>ループタグ付き %1（再エンコードなし）</source>
        <translation>%1 with loop tags (no re-encoding)</translation>
    </message>
    <message>
        <source>ゲームエンジン向け（ファイルと、その横に数値・コード）</source>
        <translation>For a game engine (the file, and its numbers or code beside it)</translation>
    </message>
    <message>
        <source>エンジン</source>
        <translation>Engine</translation>
    </message>
    <message>
        <source>エンコードした音声からエンジン向けのファイルを書く</source>
        <translation>Write the engine&apos;s files from the encoded audio</translation>
    </message>
    <message>
        <source>%1。%2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>Godot（Ogg は E で切って .import に loop_offset、WAV は Godot が鳴らす smpl）</source>
        <translation>Godot (an Ogg cut at E with loop_offset in its .import; a WAV with the smpl pair Godot plays)</translation>
    </message>
    <message>
        <source>Web Audio（loopStart・loopEnd の JSON）</source>
        <translation>Web Audio (loopStart and loopEnd in JSON)</translation>
    </message>
    <message>
        <source>Ren&apos;Py（&lt;loop&gt; を付けた1行）</source>
        <translation>Ren&apos;Py (one line with &lt;loop&gt;)</translation>
    </message>
    <message>
        <source>GameMaker（audio_sound_loop_start・audio_sound_loop_end）</source>
        <translation>GameMaker (audio_sound_loop_start, audio_sound_loop_end)</translation>
    </message>
    <message>
        <source>Unity（イントロとループに分割、PlayScheduled のコード）</source>
        <translation>Unity (split into intro and loop, with PlayScheduled code)</translation>
    </message>
    <message>
        <source>LÖVE（イントロとループに分割、QueueableSource のコード）</source>
        <translation>LÖVE (split into intro and loop, with QueueableSource code)</translation>
    </message>
    <message>
        <source>Defold（イントロとループに分割、再生のコード）</source>
        <translation>Defold (split into intro and loop, with the code that plays them)</translation>
    </message>
    <message>
        <source>Bevy（イントロとループに分割、rodio のコード）</source>
        <translation>Bevy (split into intro and loop, with rodio code)</translation>
    </message>
    <message>
        <source>MonoGame（イントロとループに分割、DynamicSoundEffectInstance のコード）</source>
        <translation>MonoGame (split into intro and loop, with DynamicSoundEffectInstance code)</translation>
    </message>
    <message>
        <source>FMOD（setLoopPoints の数値）</source>
        <translation>FMOD (the numbers for setLoopPoints)</translation>
    </message>
    <message>
        <source>Wwise（ループ点の数値）</source>
        <translation>Wwise (the loop points&apos; numbers)</translation>
    </message>
    <message>
        <source>OpenAL Soft（AL_LOOP_POINTS_SOFT の数値）</source>
        <translation>OpenAL Soft (the numbers for AL_LOOP_POINTS_SOFT)</translation>
    </message>
    <message>
        <source>Godot 3 ではループの始まりのフレームに戻れません（32 ビット浮動小数点の限界）：Godot 4 か WAV を使ってください</source>
        <translation>Godot 3 cannot go back to the loop&apos;s first frame (past 32-bit float precision): use Godot 4 or a WAV</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>保存するデータがありません</source>
        <translation>Nothing to save</translation>
    </message>
    <message>
        <source>LoopDataの変更が保存されていません。保存しますか？</source>
        <translation>The loop table has unsaved changes. Save them?</translation>
    </message>
    <message>
        <source>LoopData（表示だけ～）</source>
        <translation>LoopData</translation>
    </message>
    <message>
        <source>ループの先頭時間(BeginTime)</source>
        <translation>Loop begin time (BeginTime)</translation>
    </message>
    <message>
        <source>～</source>
        <translation>～</translation>
    </message>
    <message>
        <source>ループの終了時間(EndTime)</source>
        <translation>Loop end time (EndTime)</translation>
    </message>
    <message>
        <source>Ｘ</source>
        <translation>Ｘ</translation>
    </message>
    <message>
        <source>ループ回数(LoopCount)</source>
        <translation>Repeat count (LoopCount)</translation>
    </message>
    <message>
        <source>-1で無限ループ</source>
        <translation>-1 loops endlessly</translation>
    </message>
    <message>
        <source>PLAY</source>
        <translation>PLAY</translation>
    </message>
    <message>
        <source>PAUSE</source>
        <translation>PAUSE</translation>
    </message>
    <message>
        <source>STOP</source>
        <translation>STOP</translation>
    </message>
    <message>
        <source>L</source>
        <translation>L</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>Ogg &amp; Quorvane (*.ogg *.qv)</source>
        <translation type="vanished">Ogg &amp; Quorvane (*.ogg *.qv)</translation>
    </message>
    <message>
        <source>QuorvaneFile(*.qv) (*.qv)</source>
        <translation>QuorvaneFile(*.qv) (*.qv)</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>Ogg,Quorvaneファイルを開く</source>
        <translation>Open Ogg or Quorvane file</translation>
    </message>
    <message>
        <source>Quorvane形式で保存</source>
        <translation>Save as Quorvane</translation>
    </message>
    <message>
        <source>ループタグをLoopDataに読み込む</source>
        <translation>Take loop tags into LoopData</translation>
    </message>
    <message>
        <source>ループタグ付きOggで書き出す...</source>
        <translation>Export Ogg with loop tags...</translation>
    </message>
    <message>
        <source>書き出し...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>元に戻す</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>やり直し</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>LoopDataをすべてクリア</source>
        <translation>Clear the whole LoopData</translation>
    </message>
    <message>
        <source>再生(&amp;P)</source>
        <translation>&amp;Playback</translation>
    </message>
    <message>
        <source>再生／一時停止</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation type="vanished">Unknown error</translation>
    </message>
    <message>
        <source> sec</source>
        <translation> sec</translation>
    </message>
    <message>
        <source>書き出すデータがありません</source>
        <translation>Nothing to export</translation>
    </message>
    <message>
        <source>%1 ～ %2 サンプル（%3 ～ %4 秒）</source>
        <translation>%1 to %2 samples (%3 to %4 s)</translation>
    </message>
    <message>
        <source>ループタグあり：</source>
        <translation>Loop tags: </translation>
    </message>
    <message>
        <source>ループタグはループになりません：</source>
        <translation>The loop tags make no loop: </translation>
    </message>
    <message>
        <source>LoopData[%1]にループタグを読み込みました：</source>
        <translation>Loop tags taken into LoopData[%1]: </translation>
    </message>
    <message>
        <source>（この位置では時間が%1 ～ %2 サンプルを表せません）</source>
        <translation> (times this far in cannot name samples %1 to %2)</translation>
    </message>
    <message>
        <source>ループタグの形式</source>
        <translation type="vanished">Loop tags for</translation>
    </message>
    <message>
        <source>書き出せません：</source>
        <translation type="vanished">Cannot export: </translation>
    </message>
    <message>
        <source>開いているファイルには書き出せません</source>
        <translation type="vanished">Cannot export over the opened file</translation>
    </message>
    <message>
        <source>書き出しました：%1（LoopData[%2]、%3 …）</source>
        <translation type="vanished">Exported: %1 (LoopData[%2], %3 ...)</translation>
    </message>
    <message>
        <source>ツール(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>シーム調整...</source>
        <translation>Seam inspector...</translation>
    </message>
    <message>
        <source>サウンドデバイスのエラーのため終了します：%1</source>
        <translation>Closing because of a sound device error: %1</translation>
    </message>
    <message>
        <source>「%1」は時間（秒）ではありません。LoopData[%2] は変わりません</source>
        <translation>&quot;%1&quot; is not a time in seconds. LoopData[%2] stays as it was</translation>
    </message>
    <message>
        <source>「%1」は回数ではありません（-1 で無限、または整数）。LoopData[%2] は変わりません</source>
        <translation>&quot;%1&quot; is not a count (a whole number, -1 for endless). LoopData[%2] stays as it was</translation>
    </message>
    <message>
        <source>「%1」はすでにあります。置き換えますか？</source>
        <translation>&quot;%1&quot; exists already. Replace it?</translation>
    </message>
    <message>
        <source>B（フレーム）</source>
        <translation>B (frame)</translation>
    </message>
    <message>
        <source>E（フレーム）</source>
        <translation>E (frame)</translation>
    </message>
    <message>
        <source>「%1」はフレーム番号ではありません。LoopData[%2] は変わりません</source>
        <translation>&quot;%1&quot; is not a frame number. LoopData[%2] stays as it was</translation>
    </message>
    <message>
        <source>この位置では時間がフレーム %1 を表せません：フレーム %2 になりました</source>
        <translation>A time this far in cannot name frame %1: it became frame %2</translation>
    </message>
    <message>
        <source>LoopData は前のファイルのままです（編集→LoopDataをすべてクリア で消せます）</source>
        <translation>LoopData is the previous file&apos;s (Edit → Clear all LoopData removes it)</translation>
    </message>
    <message>
        <source>ファイルの長さの記録（%1 秒）は中身と合いません：再生できるのは %2 秒です</source>
        <translation>The file claims %1 s of audio but holds %2 s: that is what plays</translation>
    </message>
    <message>
        <source>ファイルは途中で切れています（バイト %1 の後に終わりのページがありません）：再生できるのは最初の %2 秒です</source>
        <translation>The stream ends early: it stops after byte %1 without its end-of-stream page; only its first %2 s play</translation>
    </message>
    <message>
        <source>音声ファイル (*.ogg *.qv *.opus *.flac *.wav *.mp3)</source>
        <translation type="vanished">Audio files (*.ogg *.qv *.opus *.flac *.wav *.mp3)</translation>
    </message>
    <message>
        <source>保存できません（%1 は読み込み専用）</source>
        <translation>Cannot save (%1 is read only)</translation>
    </message>
    <message>
        <source>%1形式で保存（ループをファイルに書き込む）</source>
        <translation>Save as %1 (loops into the file)</translation>
    </message>
    <message>
        <source>%1（%2 Hz）：読み込み専用です</source>
        <translation>%1 (%2 Hz): read only</translation>
    </message>
    <message>
        <source>%1（%2 Hz）：保存するとループをこのファイルの形式で書き込みます</source>
        <translation>%1 (%2 Hz): Save writes the loops in this file&apos;s format</translation>
    </message>
    <message>
        <source>「%1」は %2 のファイルで、書き込めません（読み込み専用）。ループは 書き出し... で WAV などに書き出せます</source>
        <translation type="vanished">&quot;%1&quot; is a %2 file, which cannot be written (read only). Export... writes its loops to a WAV file or another format</translation>
    </message>
    <message>
        <source>保存できません：%1</source>
        <translation>Cannot save: %1</translation>
    </message>
    <message>
        <source>Quorvane ファイルに入るのは Ogg Vorbis だけです：「%1」は %2 のファイルです</source>
        <translation type="vanished">A Quorvane file holds Ogg Vorbis only: &quot;%1&quot; is a %2 file</translation>
    </message>
    <message>
        <source>「%1」には %2 のファイルを書きます：拡張子が別の形式を表しています</source>
        <translation type="vanished">&quot;%1&quot; would get a %2 file: its extension names another format</translation>
    </message>
    <message>
        <source>%1 の形式でループを保存しました：%2</source>
        <translation>Loops saved in %1 format: %2</translation>
    </message>
    <message>
        <source>ファイルの読み込みに失敗：「%1」は %2 のファイルとして読めません</source>
        <translation type="vanished">Loading failed: &quot;%1&quot; cannot be read as a %2 file</translation>
    </message>
    <message>
        <source>音声ファイル (%1)</source>
        <translation>Audio files (%1)</translation>
    </message>
    <message>
        <source>Ogg &amp; Quorvane (*.ogg *.oga *.qv)</source>
        <translation>Ogg &amp; Quorvane (*.ogg *.oga *.qv)</translation>
    </message>
    <message>
        <source>サウンドデバイスがありません：再生しても音は出ません</source>
        <translation>No sound device: nothing is heard when playing</translation>
    </message>
    <message>
        <source>Quorvane（%1）</source>
        <translation>Quorvane (%1)</translation>
    </message>
    <message>
        <source>モノラル</source>
        <translation>mono</translation>
    </message>
    <message>
        <source>ステレオ</source>
        <translation>stereo</translation>
    </message>
    <message>
        <source>%1 チャンネル</source>
        <translation>%1 channels</translation>
    </message>
    <message>
        <source>%1・%2 Hz・%3・%4</source>
        <translation>%1 · %2 Hz · %3 · %4</translation>
    </message>
    <message>
        <source>ループを探す...</source>
        <translation>Find loops...</translation>
    </message>
    <message>
        <source>まだループがありません — Ctrl+F で探せます</source>
        <translation>No loop yet — Ctrl+F finds one</translation>
    </message>
    <message>
        <source>ファイルを開くと、ループを探せます</source>
        <translation>Open a file to find its loops</translation>
    </message>
    <message>
        <source>ファイルの長さの記録（%1 サンプル）は中身と合いません：再生できるのは %2 秒です</source>
        <translation>The file claims %1 samples of audio but holds %2 s: that is what plays</translation>
    </message>
    <message>
        <source>ファイルの長さの記録（%1 サンプル）は中身と合いません：再生できるのは %2 サンプルです</source>
        <translation>The file claims %1 samples of audio but holds %2 samples: that is what plays</translation>
    </message>
</context>
<context>
    <name>TLoopFinderDialog</name>
    <message>
        <source>ループを探す</source>
        <translation>Find loops</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>最短のループ</source>
        <translation>Shortest loop</translation>
    </message>
    <message>
        <source>制限なし</source>
        <translation>no limit</translation>
    </message>
    <message>
        <source>最長のループ</source>
        <translation>Longest loop</translation>
    </message>
    <message>
        <source>今の B と E の近くだけ探す</source>
        <translation>Only near the current B and E</translation>
    </message>
    <message>
        <source>候補の数</source>
        <translation>Candidates</translation>
    </message>
    <message>
        <source>探す</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>B（秒）</source>
        <translation>B (s)</translation>
    </message>
    <message>
        <source>E（秒）</source>
        <translation>E (s)</translation>
    </message>
    <message>
        <source>長さ（秒）</source>
        <translation>Length (s)</translation>
    </message>
    <message>
        <source>類似度</source>
        <translation>Similarity</translation>
    </message>
    <message>
        <source>シームのSN比</source>
        <translation type="vanished">Seam SNR</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>シームを試聴</source>
        <translation>Play the seam</translation>
    </message>
    <message>
        <source>この候補を使う</source>
        <translation type="vanished">Use this candidate</translation>
    </message>
    <message>
        <source>ファイルが開かれていません</source>
        <translation>No file is open</translation>
    </message>
    <message>
        <source>探しています...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>探せません：</source>
        <translation>Cannot search: </translation>
    </message>
    <message>
        <source>キャンセルしました</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>よいループは見つかりませんでした</source>
        <translation>No good loop found</translation>
    </message>
    <message>
        <source>%1 個の候補</source>
        <translation type="vanished">%1 candidates</translation>
    </message>
    <message>
        <source>種類</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>余裕</source>
        <translation>Margin</translation>
    </message>
    <message>
        <source>繰り返し</source>
        <translation>repeat</translation>
    </message>
    <message>
        <source>終わりまで</source>
        <translation>to the end</translation>
    </message>
    <message>
        <source>ファイル全体</source>
        <translation>whole file</translation>
    </message>
    <message>
        <source>ファイル全体（最後の音まで）</source>
        <translation>whole file, to its last sound</translation>
    </message>
    <message>
        <source>順位の理由</source>
        <translation>Why here</translation>
    </message>
    <message>
        <source>音楽が裏付ける</source>
        <translation>vouched for by the music</translation>
    </message>
    <message>
        <source>終わりが B につながらない</source>
        <translation>the end does not run on into B</translation>
    </message>
    <message>
        <source>E の後と一致しない</source>
        <translation>does not match what follows E</translation>
    </message>
    <message>
        <source>継ぎ目が聞こえる</source>
        <translation>audible seam</translation>
    </message>
    <message>
        <source>継ぎ目が悪い</source>
        <translation>bad seam</translation>
    </message>
    <message>
        <source>、曲の %1 % を残す</source>
        <translation>, keeps %1 % of the piece</translation>
    </message>
    <message>
        <source>クリーン</source>
        <translation type="vanished">clean</translation>
    </message>
    <message>
        <source>聞こえる</source>
        <translation type="vanished">audible</translation>
    </message>
    <message>
        <source>悪い</source>
        <translation type="vanished">bad</translation>
    </message>
    <message>
        <source>LoopData[%1] に使う</source>
        <translation>Use for LoopData[%1]</translation>
    </message>
    <message numerus="yes">
        <source>%n 個の候補</source>
        <translation>
            <numerusform>%n candidate</numerusform>
            <numerusform>%n candidates</numerusform>
        </translation>
    </message>
    <message>
        <source>最短のループが最長のループより長くなっています</source>
        <translation>The shortest loop is longer than the longest</translation>
    </message>
    <message>
        <source>LoopData[%1] の B と E の近くは探せません：B を E より前に、E をストリームの中にしてください</source>
        <translation>Cannot search near B and E of LoopData[%1]: put B before E, and E within the stream</translation>
    </message>
</context>
<context>
    <name>TOverviewView</name>
    <message>
        <source>  終端の後</source>
        <translation>  past the end</translation>
    </message>
</context>
<context>
    <name>TRepairHint</name>
    <message>
        <source>適用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>この位置を LoopData に取り込みます（元に戻せます）</source>
        <translation>Takes this seam into the entry (undo takes it back)</translation>
    </message>
    <message>
        <source>%1 %2%3 フレーム</source>
        <translation>%1 %2%3 frames</translation>
    </message>
    <message>
        <source>フレーム</source>
        <translation>frames</translation>
    </message>
    <message>
        <source>1 秒</source>
        <translation>1 s</translation>
    </message>
    <message>
        <source>%1 ミリ秒</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>E = 最後のフレーム</source>
        <translation>E = the last frame</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>ジャンプしない</source>
        <translation>never jumps</translation>
    </message>
    <message>
        <source>丸め？ %1 で %2 → %3</source>
        <translation>Rounded? %1: %2 → %3</translation>
    </message>
    <message>
        <source>LoopData[%1] の B は %2単位、E は %3単位で書かれています。その範囲で継ぎ目がクリーンにつながる位置：フレーム %4 ～ %5（余裕 %6）</source>
        <translation>LoopData[%1]: B is written to %2, E to %3. Within that, the seam joins cleanly at frames %4 to %5 (margin %6)</translation>
    </message>
</context>
<context>
    <name>TSeamInspector</name>
    <message>
        <source>%1 秒（フレーム %2）</source>
        <translation>%1 s (frame %2)</translation>
    </message>
    <message>
        <source>シーム調整 - Zantrope</source>
        <translation>Seam inspector - Zantrope</translation>
    </message>
    <message>
        <source>B（ループの先頭）:</source>
        <translation>B (loop begin):</translation>
    </message>
    <message>
        <source>E（ループの終了）:</source>
        <translation>E (loop end):</translation>
    </message>
    <message>
        <source>波形を計算中… %p%</source>
        <translation>Computing the waveform… %p%</translation>
    </message>
    <message>
        <source>矢印キーで動かす点:</source>
        <translation>Arrow keys move:</translation>
    </message>
    <message>
        <source>E（キー E）</source>
        <translation>E (key E)</translation>
    </message>
    <message>
        <source>B（キー B）</source>
        <translation>B (key B)</translation>
    </message>
    <message>
        <source>←/→: 1フレーム&#x3000;Shift: 10&#x3000;Ctrl: 100&#x3000;+/−・ホイール: ズーム&#x3000;ドラッグ: 左半分で E、右半分で B を移動</source>
        <translation>←/→: 1 frame   Shift: 10   Ctrl: 100   +/−, wheel: zoom   drag: E in the left half, B in the right half</translation>
    </message>
    <message>
        <source>シームの評価</source>
        <translation>Seam score</translation>
    </message>
    <message>
        <source>段差（ジャンプ）:</source>
        <translation type="vanished">Jump:</translation>
    </message>
    <message>
        <source>シームのSN比:</source>
        <translation>Seam SNR:</translation>
    </message>
    <message>
        <source>スペクトル距離:</source>
        <translation type="vanished">Spectral distance:</translation>
    </message>
    <message>
        <source>音量差:</source>
        <translation type="vanished">Loudness difference:</translation>
    </message>
    <message>
        <source>判定:</source>
        <translation>Verdict:</translation>
    </message>
    <message>
        <source>提案と試聴</source>
        <translation>Suggestions and preview</translation>
    </message>
    <message>
        <source>ゼロ交差にスナップ (S)</source>
        <translation>Snap to zero crossings (S)</translation>
    </message>
    <message>
        <source>波形を合わせる (M)</source>
        <translation>Match the waveform (M)</translation>
    </message>
    <message>
        <source>提案を適用 (A)</source>
        <translation>Apply the suggestion (A)</translation>
    </message>
    <message>
        <source>シームを再生 (P)</source>
        <translation>Play the seam (P)</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>E の前 </source>
        <translation>Before E </translation>
    </message>
    <message>
        <source>B の後 </source>
        <translation>After B </translation>
    </message>
    <message>
        <source>止めるまで繰り返す</source>
        <translation>Repeat until stopped</translation>
    </message>
    <message>
        <source>操作(&amp;K)</source>
        <translation>&amp;Keys</translation>
    </message>
    <message>
        <source>1フレーム前へ</source>
        <translation>1 frame earlier</translation>
    </message>
    <message>
        <source>1フレーム後へ</source>
        <translation>1 frame later</translation>
    </message>
    <message>
        <source>10フレーム前へ</source>
        <translation>10 frames earlier</translation>
    </message>
    <message>
        <source>10フレーム後へ</source>
        <translation>10 frames later</translation>
    </message>
    <message>
        <source>100フレーム前へ</source>
        <translation>100 frames earlier</translation>
    </message>
    <message>
        <source>100フレーム後へ</source>
        <translation>100 frames later</translation>
    </message>
    <message>
        <source>E を動かす</source>
        <translation>Move E</translation>
    </message>
    <message>
        <source>B を動かす</source>
        <translation>Move B</translation>
    </message>
    <message>
        <source>拡大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>縮小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>ゼロ交差にスナップ</source>
        <translation>Snap to zero crossings</translation>
    </message>
    <message>
        <source>波形を合わせる</source>
        <translation>Match the waveform</translation>
    </message>
    <message>
        <source>提案を適用</source>
        <translation>Apply the suggestion</translation>
    </message>
    <message>
        <source>シームを再生／停止</source>
        <translation>Play/stop the seam</translation>
    </message>
    <message>
        <source>試聴を止める</source>
        <translation>Stop the preview</translation>
    </message>
    <message>
        <source>元に戻す</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>やり直し</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>この音声は解析できません: </source>
        <translation>This audio cannot be analysed: </translation>
    </message>
    <message>
        <source>LoopData[%1]</source>
        <translation>LoopData[%1]</translation>
    </message>
    <message>
        <source>無限ループ</source>
        <translation>endless</translation>
    </message>
    <message>
        <source>%1 回</source>
        <translation>%1 times</translation>
    </message>
    <message>
        <source>ファイルが開かれていません</source>
        <translation>No file is open</translation>
    </message>
    <message>
        <source>なし（数ではありません）</source>
        <translation>none (not a number)</translation>
    </message>
    <message>
        <source>この設定では再生時にジャンプしません: </source>
        <translation>Playback never jumps with these settings: </translation>
    </message>
    <message>
        <source>E がストリームの終端（フレーム %1）の後にあります。</source>
        <translation>E lies past the stream&apos;s end (frame %1).</translation>
    </message>
    <message>
        <source>この B と E ではシームがありません</source>
        <translation>These B and E make no seam</translation>
    </message>
    <message>
        <source>（自然な段差 %1）</source>
        <translation type="vanished"> (natural step %1)</translation>
    </message>
    <message>
        <source>比べる音がありません</source>
        <translation>nothing to compare</translation>
    </message>
    <message>
        <source>クリーン</source>
        <translation type="vanished">clean</translation>
    </message>
    <message>
        <source>聞こえる</source>
        <translation type="vanished">audible</translation>
    </message>
    <message>
        <source>悪い</source>
        <translation type="vanished">bad</translation>
    </message>
    <message>
        <source>: 提案できません: </source>
        <translation>: no suggestion: </translation>
    </message>
    <message>
        <source>: B %1 (%2)、E %3 (%4)</source>
        <translation>: B %1 (%2), E %3 (%4)</translation>
    </message>
    <message>
        <source>、相関 %1</source>
        <translation>, correlation %1</translation>
    </message>
    <message>
        <source>&#x3000;→ SN比 %1、%2</source>
        <translation type="vanished"> → SNR %1, %2</translation>
    </message>
    <message>
        <source>（単精度の時間で表せる最も近いフレーム）</source>
        <translation> (the nearest frame a single-precision time can name)</translation>
    </message>
    <message>
        <source>スナップ</source>
        <translation>Snap</translation>
    </message>
    <message>
        <source>マッチ</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>波形を計算できません: </source>
        <translation>Cannot compute the waveform: </translation>
    </message>
    <message>
        <source>試聴を止める (P)</source>
        <translation>Stop the preview (P)</translation>
    </message>
    <message>
        <source>ループを探す... (F)</source>
        <translation>Find loops... (F)</translation>
    </message>
    <message>
        <source>ループを探す...</source>
        <translation>Find loops...</translation>
    </message>
    <message>
        <source>余裕:</source>
        <translation>Margin:</translation>
    </message>
    <message>
        <source>助言:</source>
        <translation>Advice:</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>近くに良い終点はありません。ループを探す (F) で B と E の近くを探してください</source>
        <translation>No end nearby joins better. Find loops (F) near B and E.</translation>
    </message>
    <message>
        <source>波形を合わせる (M) で E を %1 フレーム動かすと: %2（余裕 %3）</source>
        <translation>Match (M) moves E by %1 frames: %2 (margin %3)</translation>
    </message>
    <message>
        <source>E の後に続く音楽と比べて</source>
        <translation>against the music that follows E</translation>
    </message>
    <message>
        <source>B に入る音楽と比べて</source>
        <translation>against the music that leads into B</translation>
    </message>
    <message>
        <source>音楽そのものの粗さと比べて</source>
        <translation>against the music&apos;s own roughness</translation>
    </message>
    <message>
        <source>曲の前の繰り返しと比べて</source>
        <translation>against an earlier pass of the music</translation>
    </message>
    <message>
        <source>%1（%2、0 dB 以下ならクリーン）</source>
        <translation>%1 (%2; clean at 0 dB or below)</translation>
    </message>
    <message>
        <source>&#x3000;→ %1（余裕 %2）</source>
        <translation> → %1 (margin %2)</translation>
    </message>
    <message>
        <source>そのままにする（意図したフェード）。詰める無音はありません</source>
        <translation>Keep it (a deliberate fade); there is no silence to trim</translation>
    </message>
    <message>
        <source>そのままにする（意図した間）か、E を最後の音（フレーム %1）まで詰める</source>
        <translation>Keep it (a deliberate gap), or trim E to the last sound (frame %1)</translation>
    </message>
    <message>
        <source>、B を最初の音（フレーム %1）へ</source>
        <translation> and B to the first sound (frame %1)</translation>
    </message>
    <message>
        <source>: %1（余裕 %2）</source>
        <translation>: %1 (margin %2)</translation>
    </message>
    <message>
        <source>確かではありません: 検出器の結果が分かれています。シームを聞いて確かめてください (P)</source>
        <translation>Not sure: the detectors disagree. Listen to the seam (P)</translation>
    </message>
    <message>
        <source>無音 %1 秒（ジャンプの前 %2 秒、後 %3 秒）%4</source>
        <translation>%1 s of silence (%2 s before the jump, %3 s after it)%4</translation>
    </message>
    <message>
        <source>、フェードあり</source>
        <translation>, with a fade</translation>
    </message>
    <message>
        <source>シームを聞いて確かめてください（%1 かもしれません）</source>
        <translation>Listen to the seam (it may be %1)</translation>
    </message>
</context>
<context>
    <name>TSeamView</name>
    <message>
        <source>±%1 フレーム</source>
        <translation>±%1 frames</translation>
    </message>
    <message>
        <source>   濃い線: 聞こえる音&#x3000;薄い線: ジャンプしなかった場合</source>
        <translation>   dark: what is heard   light: without the jump</translation>
    </message>
    <message>
        <source>   縦 ×%1</source>
        <translation>   height ×%1</translation>
    </message>
</context>
<context>
    <name>Words</name>
    <message>
        <source>クリーン</source>
        <translation>clean</translation>
    </message>
    <message>
        <source>聞こえる</source>
        <translation>audible</translation>
    </message>
    <message>
        <source>悪い</source>
        <translation>bad</translation>
    </message>
    <message>
        <source>サウンドデバイスがないため、音は出ません</source>
        <translation>Nothing is heard: there is no sound device</translation>
    </message>
    <message>
        <source>休止</source>
        <translation>pause</translation>
    </message>
    <message>
        <source>休止 %1 秒</source>
        <translation>pause %1 s</translation>
    </message>
    <message>
        <source>%1（要試聴）</source>
        <translation>%1 (listen)</translation>
    </message>
</context>
</TS>
