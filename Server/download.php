<?php
// The batch download script. The launcher POSTs one form field, `files`: a
// bzip2-compressed list of names separated by "*", folders separated by "\". The
// reply is every named file's bytes (each a .bz2 copy, one bzip2 stream) back to
// back, in the order named. At the first name that is not a file of the served
// folder the reply ends with "Missing " and that name as the launcher sent it.
//
// Names are paths: "\" and "/" both separate folders, and "." folders and empty
// ones inside a name are left out, so that every spelling of a path is one name.
//
// The request is checked before any byte of the reply goes out, so that a small
// request cannot make the server decompress or send without bound:
//   400  the field is absent, empty, not bzip2 data, cut short or followed by more
//        bytes; the list names nothing; a name is repeated (in any spelling)
//   413  the list decompresses to more than MAX_LIST_BYTES, holds more than
//        MAX_NAMES names, or its files add up to more than MAX_REPLY_BYTES
// A launcher's batch closes past 18 MiB of files, the last one at most 9 MiB, so
// a real reply stays below 27 MiB, and before its name list passes 64 KiB; the
// limits sit far above any real batch.

declare(strict_types=1);

require_once __DIR__ . '/ServedFiles.php';

const MAX_LIST_BYTES = 16 * 1024 * 1024;
const MAX_NAMES = 200000;
const MAX_REPLY_BYTES = 64 * 1024 * 1024;
// What a reply echoes of a name, in characters: a longer one shows its start and
// its end around "...".
const SHOWN_HEAD = 120;
const SHOWN_TAIL = 40;

function refuse(int $status, string $text): void
{
    http_response_code($status);
    header('Content-Type: text/plain; charset=utf-8');
    echo $text, "\n";
}

// The decompressed name list, read in 64 KiB pieces; null when the data is not
// one complete bzip2 stream, false when it grows past MAX_LIST_BYTES.
function decompress_names(string $field): string|false|null
{
    $source = fopen('data://application/octet-stream;base64,' . base64_encode($field), 'rb');
    $stream = $source === false ? false : bzopen($source, 'r');
    if ($stream === false) {
        return null;
    }
    $names = '';
    for (;;) {
        $piece = bzread($stream, 65536);
        // bzread gives false for damaged or truncated data, '' at the stream's end.
        if ($piece === false || bzerrno($stream) !== 0) {
            bzclose($stream);
            return null;
        }
        if ($piece === '') {
            break;
        }
        $names .= $piece;
        if (strlen($names) > MAX_LIST_BYTES) {
            bzclose($stream);
            return false;
        }
    }
    bzclose($stream);
    return $names;
}

// Whether `$field` holds bytes after its first bzip2 stream: the stream's last byte
// always carries part of its check value, so without the field's last byte a
// stream that fills the field is cut short, and only one that ends earlier still
// decompresses whole.
function has_bytes_after_stream(string $field): bool
{
    return decompress_names(substr($field, 0, -1)) !== null;
}

// `$name` as a path relative to the served folder, folders separated by "/": "."
// folders and empty ones are left out, but for a leading separator, which keeps
// the name absolute (and so never a file of the served folder).
function folded_name(string $name): string
{
    $kept = [];
    foreach (preg_split('#[\\\\/]#', $name) as $index => $part) {
        if ($part !== '.' && ($part !== '' || $index === 0)) {
            $kept[] = $part;
        }
    }
    return implode('/', $kept);
}

// The characters of `$bytes`, each valid UTF-8 character but the control ones as
// it is, every other byte (controls, "%", bytes that are not UTF-8) as "%" and two
// hexadecimal digits.
function escaped_characters(string $bytes): array
{
    preg_match_all('/[\x20-\x24\x26-\x7E]|\xC2[\xA0-\xBF]|[\xC3-\xDF][\x80-\xBF]|\xE0[\xA0-\xBF][\x80-\xBF]'
        . '|[\xE1-\xEC\xEE\xEF][\x80-\xBF]{2}|\xED[\x80-\x9F][\x80-\xBF]|\xF0[\x90-\xBF][\x80-\xBF]{2}'
        . '|[\xF1-\xF3][\x80-\xBF]{3}|\xF4[\x80-\x8F][\x80-\xBF]{2}|./s', $bytes, $matches);
    return array_map(
        fn(string $c): string => strlen($c) === 1 && (ord($c) < 0x20 || ord($c) > 0x7E || $c === '%')
            ? sprintf('%%%02X', ord($c)) : $c,
        $matches[0]
    );
}

// What a reply shows of a name the launcher sent: printable (escaped_characters)
// and short: a name of more than SHOWN_HEAD + SHOWN_TAIL characters as its first
// SHOWN_HEAD, "..." and its last SHOWN_TAIL. Only a bounded piece of a long name
// is looked at.
function shown_name(string $name): string
{
    $head = escaped_characters(substr($name, 0, 4 * SHOWN_HEAD + 4 * SHOWN_TAIL));
    if (strlen($name) <= 4 * SHOWN_HEAD + 4 * SHOWN_TAIL && count($head) <= SHOWN_HEAD + SHOWN_TAIL) {
        return implode('', $head);
    }
    $tail = escaped_characters(substr($name, -4 * SHOWN_TAIL));
    return implode('', array_slice($head, 0, SHOWN_HEAD)) . '...' . implode('', array_slice($tail, -SHOWN_TAIL));
}

// Writes the open file `$handle` in 64 KiB blocks, taking what it sends from
// `$budget`. Returns false when the file could not be read to its end or would
// pass the budget (nothing past it is sent).
function send_within_budget($handle, int &$budget): bool
{
    while (!feof($handle)) {
        $block = fread($handle, 65536);
        if ($block === false) {
            return false;
        }
        $budget -= strlen($block);
        if ($budget < 0) {
            return false;
        }
        echo $block;
        flush();
    }
    return true;
}

if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
    header('Allow: POST');
    refuse(405, 'download.php takes a POST with the form field "files"');
    return;
}
$field = $_POST['files'] ?? null;
if (!is_string($field) || $field === '') {
    refuse(400, 'The form field "files" is missing or empty');
    return;
}
$list = decompress_names($field);
if ($list === null) {
    refuse(400, 'The form field "files" is not complete bzip2 data');
    return;
}
if ($list === false) {
    refuse(413, 'The name list is longer than ' . MAX_LIST_BYTES . ' bytes');
    return;
}
if (has_bytes_after_stream($field)) {
    refuse(400, 'The form field "files" holds more than one bzip2 stream');
    return;
}
if ($list === '') {
    refuse(400, 'The name list is empty');
    return;
}
if (substr_count($list, '*') >= MAX_NAMES) {
    refuse(413, 'The name list holds more than ' . MAX_NAMES . ' names');
    return;
}
$requested = explode('*', $list);
unset($list);
$folded = [];
$seen = [];
foreach ($requested as $name) {
    $path = folded_name($name);
    if (isset($seen[$path])) {
        refuse(400, 'The name list names ' . shown_name($name) . ' more than once');
        return;
    }
    $seen[$path] = true;
    $folded[] = $path;
}
unset($seen);

// Every name up to the first missing one, with its size, before anything is sent.
$root = served_root();
$found = [];
$total = 0;
foreach ($folded as $name) {
    $path = served_file($root, $name);
    $size = $path === null ? false : filesize($path);
    if ($size === false) {
        break;
    }
    $total += $size;
    if ($total > MAX_REPLY_BYTES) {
        refuse(413, 'The named files add up to more than ' . MAX_REPLY_BYTES . ' bytes');
        return;
    }
    $found[] = $path;
}

header('Content-Type: application/octet-stream');
unbuffered_output();
$budget = MAX_REPLY_BYTES;
foreach ($requested as $index => $name) {
    $handle = isset($found[$index]) ? fopen($found[$index], 'rb') : false;
    if ($handle === false) {
        // One write: the launcher shows the chunk in which the notice arrives, so
        // the notice must not reach it in two pieces.
        echo 'Missing ' . shown_name($name);
        return;
    }
    $complete = send_within_budget($handle, $budget);
    fclose($handle);
    if (!$complete) {
        // The reply cannot be mended once bytes are out (a file that could not be
        // read, or one that grew past the budget since it was measured): end it
        // short, which the launcher's stream check reports.
        return;
    }
}
