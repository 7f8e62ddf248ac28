// The guide to writing MML (docs/guide/mml-guide.html, which the window
// shows under ヘルプ → MMLの書き方 too) in the page's help panel. Each link to
// a piece becomes a button that opens the piece in the editor.
import guideHtml from '../../docs/guide/mml-guide.html';
import chocho from '../../docs/guide/chocho.mml';
import kaeru from '../../docs/guide/kaeru.mml';
import mary from '../../docs/guide/mary.mml';
import yorokobi from '../../docs/guide/yorokobi.mml';

// The pieces beside the guide, by the names its links give; the bundler
// takes only files named here, and a link to any other piece is left a
// disabled button (web/test/guide.test.mjs finds it).
const kPieces = {
  'chocho.mml': chocho, 'kaeru.mml': kaeru, 'mary.mml': mary, 'yorokobi.mml': yorokobi,
};

const kPieceScheme = 'piece:';

/// Fills body with the guide; openPiece(bytes, name) gets a piece's CP932
/// bytes and file name when its button is pressed.
export function fillGuide(body, openPiece) {
  body.innerHTML = guideHtml;  // our own file, bundled at build time
  for (const link of body.querySelectorAll(`a[href^="${kPieceScheme}"]`)) {
    const name = link.getAttribute('href').slice(kPieceScheme.length);
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'open-piece';
    button.dataset.piece = name;
    button.textContent = link.textContent;
    const bytes = kPieces[name];
    if (bytes === undefined) button.disabled = true;
    else button.addEventListener('click', () => openPiece(bytes, name));
    link.replaceWith(button);
  }
}
