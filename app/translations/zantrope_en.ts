<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>Engine</name>
    <message>
        <source>ファイルの読み込みに失敗</source>
        <translation>Could not read the file</translation>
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
        <translation>Ogg with loop tags (no re-encoding)</translation>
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
        <translation>Ogg &amp; Quorvane (*.ogg *.qv)</translation>
    </message>
    <message>
        <source>QuorvaneFile(*.qv) (*.qv)</source>
        <translation>QuorvaneFile(*.qv) (*.qv)</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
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
        <source>編集</source>
        <translation>Edit</translation>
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
        <source>再生</source>
        <translation>Playback</translation>
    </message>
    <message>
        <source>再生／一時停止</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unknown error</translation>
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
        <translation>Loop tags for</translation>
    </message>
    <message>
        <source>書き出せません：</source>
        <translation>Cannot export: </translation>
    </message>
    <message>
        <source>開いているファイルには書き出せません</source>
        <translation>Cannot export over the opened file</translation>
    </message>
    <message>
        <source>書き出しました：%1（LoopData[%2]、%3 …）</source>
        <translation>Exported: %1 (LoopData[%2], %3 ...)</translation>
    </message>
</context>
</TS>
