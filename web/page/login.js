// The login page: after a failed login the name typed is there again (the
// tab remembers it when the form is sent), and the password is to be typed.
// The server's answer itself is the same whatever the name was.

const form = /** @type {HTMLFormElement} */ (document.querySelector("form"));
const user = /** @type {HTMLInputElement} */ (form.elements.namedItem("user"));
const password = /** @type {HTMLInputElement} */ (form.elements.namedItem("password"));
const typed = sessionStorage.getItem("kavorin-login-name");
if (document.querySelector(".message") && typed && !user.value) {
  user.value = typed;
  password.focus();
}
form.addEventListener("submit", () => sessionStorage.setItem("kavorin-login-name", user.value));
