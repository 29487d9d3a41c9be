<?php
// Router for PHP's built-in web server:
//   php -S 127.0.0.1:PORT -t SERVED_DIR Server/router.php
// SERVED_DIR is publish's output folder. /download.php runs the batch script;
// every other path is a file of SERVED_DIR (files.xml, the .bz2 copies), decoded
// from its percent-encoding ("%2F" included, as the launcher writes folders in the
// request for its own file) and sent with Content-Length in blocks. A request
// with one byte range gets that range (206, or 416 when it lies past the end), so
// that a cut transfer can resume; several ranges get the whole file.

declare(strict_types=1);

require_once __DIR__ . '/ServedFiles.php';

// The built-in server does not log requests that a router answers: one line each,
// so that whoever runs it (and the tests) can see what the launcher asked for.
error_log(($_SERVER['REQUEST_METHOD'] ?? 'GET') . ' ' . ($_SERVER['REQUEST_URI'] ?? '/'), 4);

$target = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH);
$name = rawurldecode(is_string($target) ? $target : '/');

if ($name === '/download.php') {
    require __DIR__ . '/download.php';
    return true;
}

$method = $_SERVER['REQUEST_METHOD'] ?? 'GET';
if ($method !== 'GET' && $method !== 'HEAD') {
    http_response_code(405);
    header('Allow: GET, HEAD');
    header('Content-Type: text/plain; charset=utf-8');
    echo "Only GET and HEAD are served here\n";
    return true;
}

$path = served_file(served_root(), ltrim($name, '/'));
$handle = $path === null ? false : fopen($path, 'rb');
if ($handle === false) {
    http_response_code(404);
    header('Content-Type: text/plain; charset=utf-8');
    echo "Not found\n";
    return true;
}
header('Content-Type: ' . (str_ends_with($path, '.xml') ? 'application/xml' : 'application/octet-stream'));
header('Accept-Ranges: bytes');
$size = (int) fstat($handle)['size'];
$range = requested_range($_SERVER['HTTP_RANGE'] ?? null, $size);
if ($range === false) {
    http_response_code(416);
    header('Content-Range: bytes */' . $size);
    header('Content-Length: 0');
    fclose($handle);
    return true;
}
[$first, $last] = $range ?? [0, $size - 1];
if ($range !== null) {
    http_response_code(206);
    header("Content-Range: bytes $first-$last/$size");
}
header('Content-Length: ' . (string) ($last - $first + 1));
if ($method === 'GET') {
    unbuffered_output();
    send_blocks($handle, $first, $last - $first + 1);
}
fclose($handle);
return true;
